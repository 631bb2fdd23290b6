// The picture of the web page for the README: headless Chromium's screenshot of
// the top of PAGE.HTM (the title block, the moon line and the first signs) in a
// window 720 pixels wide, as a PNG. Run by tests/browser/make-picture as
//
//   node picture.mjs CHROMIUM PAGE.HTM OUT.PNG
//
// with the flags of chromium_flags.mjs and a fresh profile.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

import { chromium_flags } from './chromium_flags.mjs';

const [chromium, page_path, out] = process.argv.slice(2);
if (!chromium || !page_path || !out) {
  console.error('usage: node picture.mjs CHROMIUM PAGE.HTM OUT.PNG');
  process.exit(2);
}

const profile = mkdtempSync(join(tmpdir(), 'siderix-chromium-'));
const args = chromium_flags(profile);

let browser;
try {
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, pipe: true, args });
  const page = await browser.newPage();
  await page.setViewport({ width: 720, height: 496 });
  // The title is caught in its steady phase.
  await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  await page.goto(pathToFileURL(resolve(page_path)).href, { waitUntil: 'load' });
  await page.screenshot({ path: out, clip: { x: 0, y: 0, width: 720, height: 496 } });
} finally {
  if (browser) await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
