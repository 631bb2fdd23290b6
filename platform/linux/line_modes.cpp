// The speed table and the raw modes of the caller's line.
#include "platform/linux/line_modes.h"

namespace platform {
namespace {

struct SpeedSetting {
    long bits_per_second;
    speed_t code;
};

constexpr SpeedSetting speed_table[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

std::optional<speed_t> speed_code(long bits_per_second) {
    for (const SpeedSetting& s : speed_table)
        if (s.bits_per_second == bits_per_second)
            return s.code;
    return std::nullopt;
}

termios line_modes(const termios& original, speed_t speed, bool eight_bit) {
    termios modes = original;
    ::cfmakeraw(&modes);
    modes.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    modes.c_cflag |= CLOCAL | CREAD | (eight_bit ? CS8 : CS7 | PARENB);
    modes.c_iflag &= ~(IXON | IXOFF | IXANY);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    ::cfsetispeed(&modes, speed);
    ::cfsetospeed(&modes, speed);
    return modes;
}

}  // namespace platform
