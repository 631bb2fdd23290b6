// Files as the door uses them, in one include for the code that uses several
// kinds: DOS-style names (dos_path.h), text files (text_file.h) and files of
// fixed-length records (record_file.h).
#pragma once

#include "platform/dos_path.h"
#include "platform/record_file.h"
#include "platform/text_file.h"
