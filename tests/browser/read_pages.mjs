// Reads the door's web pages back from a real Chromium, for the ctest browser test
// (tests/linux/web_page_test.cpp), which compares what it writes with the bulletin
// files. Run as
//
//   node read_pages.mjs CHROMIUM PAGE.HTM...
//
// For each page it writes beside it PAGE.SEEN, what the browser shows, as UTF-8
// lines: the title, language, character set, scripts and requests; "line: " and
// each line of the bulletin's text as the browser renders it; "run: " and each
// colour run (colour, background, how it blinks with and without reduced motion,
// its text as JSON); and how the 80 columns fit a phone's screen. PAGE.PNG is the
// browser's screenshot of the whole page, PAGE-PHONE.PNG of its top on a phone,
// for a person to look at.
//
// One browser serves all pages, one page at a time, with a fresh empty profile
// that is removed afterwards; it is started with the test's flags, and without
// the sandbox only when run as root, where Chromium refuses to start with it.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

import { chromium_flags } from './chromium_flags.mjs';

const [chromium, ...pages] = process.argv.slice(2);
if (!chromium || pages.length === 0) {
  console.error('usage: node read_pages.mjs CHROMIUM PAGE.HTM...');
  process.exit(2);
}

// The memory of a process and its descendants, in bytes: their proportional set
// sizes, which share out the pages they have in common (Linux /proc).
function tree_memory_bytes(root) {
  const children = new Map();
  const resident = new Map();
  for (const name of readdirSync('/proc').filter((n) => /^[0-9]+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const pid = Number(name);
      const parent = Number(fields[1]);
      const rollup = readFileSync(`/proc/${name}/smaps_rollup`, 'utf8');
      resident.set(pid, Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) * 1024);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(pid);
    } catch {
      // the process has gone meanwhile
    }
  }
  let total = 0;
  const waiting = [root];
  while (waiting.length > 0) {
    const pid = waiting.pop();
    total += resident.get(pid) ?? 0;
    waiting.push(...(children.get(pid) ?? []));
  }
  return total;
}

// What the page shows, read in the page: its text line by line and its runs, with
// reduced motion asked for (so no run is caught in its blink).
function read_page() {
  const pre = document.querySelector('pre');
  const text = pre ? pre.innerText : '';
  const lines = text.split('\n');
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  const runs = [...document.querySelectorAll('pre span')].map((span) => {
    const style = getComputedStyle(span);
    return {
      color: style.color,
      background: style.backgroundColor,
      moves: span.getAnimations().length > 0,
      text: span.innerText,
    };
  });
  return {
    title: document.title,
    lang: document.documentElement.lang,
    charset: document.characterSet,
    scripts: document.querySelectorAll('script').length,
    lines,
    runs,
  };
}

// How each run blinks without reduced motion: its colour a quarter and three
// quarters into its animation, or nothing for a run that does not move.
function read_blinks() {
  return [...document.querySelectorAll('pre span')].map((span) => {
    const animations = span.getAnimations();
    if (animations.length === 0) return null;
    const animation = animations[0];
    const period = animation.effect.getComputedTiming().duration;
    animation.pause();
    animation.currentTime = period * 0.25;
    const on = getComputedStyle(span).color;
    animation.currentTime = period * 0.75;
    const off = getComputedStyle(span).color;
    animation.play();
    return { on, off, period };
  });
}

// How the 80 columns sit in the window: the columns one line of the <pre> holds,
// the rows it takes against the lines it has, and whether anything scrolls sideways.
function read_fit() {
  const pre = document.querySelector('pre');
  const style = getComputedStyle(pre);
  const probe = document.createElement('span');
  probe.textContent = '0'.repeat(10);
  pre.appendChild(probe);
  const column = probe.getBoundingClientRect().width / 10;
  probe.remove();
  const lines = pre.innerText.replace(/\n$/, '').split('\n').length;
  const rows = Math.round(pre.getBoundingClientRect().height / parseFloat(style.lineHeight));
  return {
    columns: Math.round(pre.clientWidth / column),
    rows,
    lines,
    sideways:
      document.documentElement.scrollWidth > window.innerWidth || pre.scrollWidth > pre.clientWidth,
  };
}

function fit_text(name, fit) {
  return (
    `${name}: ${fit.columns} columns, ${fit.rows} rows for ${fit.lines} lines, ` +
    (fit.sideways ? 'scrolls sideways' : 'no sideways scrolling')
  );
}

const profile = mkdtempSync(join(tmpdir(), 'siderix-chromium-'));
const args = [
  ...chromium_flags(profile),
  // Memory: one renderer at a time, with a small script heap (the pages have none).
  '--renderer-process-limit=1',
  '--js-flags=--max-old-space-size=64',
];

// The most memory the browser may take for its pages; more fails the run.
const memory_limit = 1024 * 1048576;

let browser;
let peak = 0;
let failed = false;
try {
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    pipe: true,
    args,
    timeout: 60000,
  });
  const browser_pid = browser.process()?.pid;
  for (const path of pages) {
    const page_path = resolve(path);
    const url = pathToFileURL(page_path).href;
    const base = page_path.replace(/\.[^./]*$/, '');
    const page = await browser.newPage();
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    await page.setViewport({ width: 1024, height: 768 });
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await page.goto(url, { waitUntil: 'load', timeout: 30000 });
    const seen = await page.evaluate(read_page);
    const desk = await page.evaluate(read_fit);
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'no-preference' }]);
    const blinks = await page.evaluate(read_blinks);
    await page.screenshot({ path: `${base}.PNG`, fullPage: true });
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await page.reload({ waitUntil: 'load', timeout: 30000 });
    const phone = await page.evaluate(read_fit);
    await page.screenshot({ path: `${base}-PHONE.PNG` });
    const other_requests = requests.filter((r) => r !== url);

    const out = [
      `title: ${seen.title}`,
      `lang: ${seen.lang}`,
      `charset: ${seen.charset}`,
      `scripts: ${seen.scripts}`,
      `other requests: ${other_requests.length}${other_requests.map((r) => ' ' + r).join('')}`,
      ...seen.lines.map((line) => `line: ${line}`),
      ...seen.runs.map((run, i) => {
        const blink = blinks[i];
        const moving = blink ? `blinks from ${blink.on} to ${blink.off}` : 'steady';
        const reduced = run.moves ? 'moves when reduced' : 'still when reduced';
        return `run: ${run.color} on ${run.background}, ${moving}, ${reduced}: ${JSON.stringify(run.text)}`;
      }),
      fit_text('1024 wide', desk),
      fit_text('phone 390 wide', phone),
    ];
    writeFileSync(`${base}.SEEN`, out.join('\n') + '\n');
    await page.close();
    if (browser_pid) peak = Math.max(peak, tree_memory_bytes(browser_pid));
    console.log(`${path}: ${seen.lines.length} lines, ${seen.runs.length} runs read`);
  }
} catch (error) {
  console.error(`the browser failed: ${error.stack ?? error}`);
  failed = true;
} finally {
  if (browser) await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(`chromium's memory (proportional set size) at most ${Math.round(peak / 1048576)} MiB`);
if (peak > memory_limit) {
  console.error(`that is more than the ${memory_limit / 1048576} MiB allowed`);
  failed = true;
}
process.exit(failed ? 1 : 0);
