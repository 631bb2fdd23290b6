// The flags the browser scripts start Chromium with: headless, with none of its own
// traffic (no QUIC, updates, sync or background requests), the fresh profile
// `profile`, and without the sandbox only when run as root, where Chromium refuses
// to start with it.
export function chromium_flags(profile) {
  const flags = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  return flags;
}
