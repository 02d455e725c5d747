// What the page's browser tests share: the site served on a local port,
// a headless browser driven by puppeteer-core (Debian's Chromium, or with
// BROWSER=firefox Firefox ESR over WebDriver BiDi), pages in either language
// with their downloads in a fresh folder, and the console tools whose bytes
// the page must give. Each test file calls setUp() once.
import {unzipSync} from 'fflate';
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before} from 'node:test';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

export const root =
    path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = path.join(root, 'build/web/site');
export const tools = path.join(root, 'build/dev');
export const images = path.join(root, 'tests/images');
export const work = fs.mkdtempSync(path.join(os.tmpdir(), 'd88-web-test-'));
export const PLAN = [
  'PROG', 'MUS00', 'MUS01', 'MUS02', 'MUS03', 'MUS04', 'MUS05', 'MUS06', 'MUS07'
];

let server;
export let origin, browser;
export const requests = [];
// Which browser runs the tests. Chromium is driven over its DevTools
// protocol, Firefox over WebDriver BiDi, which lacks a few of its calls:
// the harness gives each a way that works in both.
export const firefox = (process.env.BROWSER || 'chromium') === 'firefox';
// The screenshots: Chromium's for the README in build/web, Firefox's beside
// them, to look at, never over them.
export const shots = path.join(root, firefox ? 'build/web/firefox' : 'build/web');
fs.mkdirSync(shots, {recursive: true});
// The site answers while this is true; a test sets it false to cut the
// network (every request then fails as on a machine offline).
export const network = {up: true};
// Files the site serves in place of its own, by path ('/service-worker.js'):
// a new build, as a test makes one, without touching the built site.
export const replaced = new Map();
// Firefox saves every page's downloads in the one folder its profile names
// (it has no call to change that per page); newPage empties it instead.
const firefoxDownloads = path.join(work, 'firefox-downloads');
let darkBrowser;

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

export function demo(name, ...args) {
  const file = path.join(work, name);
  execFileSync(path.join(tools, 'make_demo_disk'), [file, ...args]);
  return file;
}

// What the console tool writes for the same image, file by file.
export function d88cut(image) {
  const dir = fs.mkdtempSync(path.join(work, 'cut-'));
  try {
    execFileSync(
        path.join(tools, 'd88cut'), [image], {cwd: dir, stdio: 'pipe'});
  } catch (e) {
    // A status other than 0 still leaves what could be written.
  }
  const files = {};
  for (const name of fs.readdirSync(dir))
    files[name] = fs.readFileSync(path.join(dir, name));
  return files;
}

export function d88conv(...args) {
  execFileSync(path.join(tools, 'd88conv'), args, {cwd: work, stdio: 'pipe'});
}

// A page in the given language; scheme 'dark' asks for the system's dark
// colours (Chromium emulates the media feature; Firefox takes it from a
// preference, so its dark pages come from a second browser).
export async function newPage(
    {language = 'en-US', width = 1000, height = 900, scheme} = {}) {
  let page;
  if (scheme === 'dark' && firefox) {
    darkBrowser ??= await launch({dark: true});
    page = await darkBrowser.newPage();
  } else {
    page = await browser.newPage();
    // Firefox's own browser is light by its profile.
    if (scheme && !firefox) {
      await page.emulateMediaFeatures(
          [{name: 'prefers-color-scheme', value: scheme}]);
    }
  }
  await page.setViewport({width, height});
  // The page in front, as a user's is: Firefox matches :focus (and a focus
  // ring) only in the window that has the focus.
  if (firefox) await page.bringToFront();
  await page.evaluateOnNewDocument((lang) => {
    Object.defineProperty(navigator, 'language', {get: () => lang});
  }, language);
  page.on('request', (request) => requests.push(request.url()));
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  if (firefox) {
    fs.rmSync(firefoxDownloads, {recursive: true, force: true});
    fs.mkdirSync(firefoxDownloads);
    page.downloads = firefoxDownloads;
  } else {
    const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
    const session = await page.createCDPSession();
    await session.send(
        'Browser.setDownloadBehavior',
        {behavior: 'allow', downloadPath: downloads});
    page.downloads = downloads;
  }
  return page;
}

// Closes a page the test is done with: no script on it may have failed.
export async function done(page) {
  await page.close();
  assert.deepEqual(page.errors, []);
}

export async function load(page, url = origin + '/index.html') {
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', {timeout: 20000});
}

export async function upload(page, file) {
  const input = await page.$('#file');
  await input.uploadFile(file);
  await page.waitForSelector('#image:not([hidden])', {timeout: 20000});
}

// Drops the file on the drop zone as a user's drag does.
export async function drop(page, file) {
  const bytes = fs.readFileSync(file).toString('base64');
  await page.evaluate((name, data) => {
    const raw = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([raw], name));
    const zone = document.getElementById('drop');
    zone.dispatchEvent(
        new DragEvent('dragover', {dataTransfer: transfer, bubbles: true}));
    zone.dispatchEvent(new DragEvent(
        'drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, path.basename(file), bytes);
  await page.waitForFunction(
      (name) => document.getElementById('summary').textContent.startsWith(name),
      {timeout: 20000}, path.basename(file));
}

// A download, once the browser has written all of it: Chromium writes it as
// name.crdownload, Firefox beside a .part file, renamed when complete.
export async function downloaded(page, name) {
  const file = path.join(page.downloads, name);
  const writing = () => fs.existsSync(file + '.crdownload') ||
      fs.readdirSync(page.downloads).some((f) => f.endsWith('.part'));
  for (let i = 0; i < 200; ++i) {
    if (fs.existsSync(file) && !writing()) {
      const size = fs.statSync(file).size;
      await new Promise((resolve) => setTimeout(resolve, 50));
      if (fs.statSync(file).size === size) return fs.readFileSync(file);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('no download ' + name);
}

export function sameFiles(zip, expected) {
  const got = unzipSync(new Uint8Array(zip));
  assert.deepEqual(Object.keys(got).sort(), Object.keys(expected).sort());
  for (const [name, bytes] of Object.entries(expected)) {
    assert.ok(Buffer.from(got[name]).equals(bytes), name + ' differs');
  }
}

export const text = (page, selector) =>
    page.$eval(selector, (e) => e.textContent);

// Runs of English words on the screen and in what pointing at a thing or a
// screen reader tells of it: what a page in Japanese left untranslated. A
// file's own bytes, a listing or a dump (class content), are the disk's,
// not the page's words.
export function english(page) {
  return page.evaluate(() => {
    const content = [...document.querySelectorAll('.content:not([hidden])')];
    for (const e of content) e.hidden = true;
    const said = [document.body.innerText];
    for (const e of content) e.hidden = false;
    for (const e of document.querySelectorAll('[title], [aria-label]')) {
      said.push(e.title, e.getAttribute('aria-label') || '');
    }
    return said.join('\n').match(/[A-Za-z][a-z']+(?:[ ,]+[a-z][a-z']+)+/g) ||
        [];
  });
}

async function launch({dark = false} = {}) {
  const userDataDir = fs.mkdtempSync(path.join(work, 'profile-'));
  if (firefox) {
    fs.mkdirSync(firefoxDownloads, {recursive: true});
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      userDataDir,
      extraPrefsFirefox: {
        // Downloads straight into the folder, asking nothing.
        'browser.download.dir': firefoxDownloads,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.download.start_downloads_in_tmp_dir': false,
        'browser.download.alwaysOpenPanel': false,
        'browser.download.panel.shown': true,
        // 0 is dark, 1 light: what the page gets for prefers-color-scheme.
        'layout.css.prefers-color-scheme.content-override': dark ? 0 : 1,
      },
    });
  }
  const args = [
    '--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update',
    '--disable-sync'
  ];
  // Chromium will not start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: chromium(), args, userDataDir});
}

// Cuts the network for a page: Chromium's own offline mode where there is
// one, and in any browser the site itself stops answering.
export async function offline(page, cut = true) {
  network.up = !cut;
  if (!firefox) await page.setOfflineMode(cut);
}

export function setUp() {
  before(async () => {
    const types = {
      '.html': 'text/html; charset=utf-8',
      '.js': 'text/javascript',
      '.css': 'text/css',
      '.json': 'application/json',
      '.webmanifest': 'application/manifest+json',
      '.svg': 'image/svg+xml',
      '.png': 'image/png'
    };
    server = http.createServer((request, response) => {
      if (!network.up) {
        request.socket.destroy();
        return;
      }
      const pathname = new URL(request.url, 'http://x').pathname;
      const file = path.join(site, path.normalize(pathname));
      if (replaced.has(pathname)) {
        response.writeHead(200, {
          'Content-Type': types[path.extname(file)] || 'application/octet-stream'
        });
        response.end(replaced.get(pathname));
        return;
      }
      if (!file.startsWith(site) || !fs.existsSync(file) ||
          fs.statSync(file).isDirectory()) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream'
      });
      response.end(fs.readFileSync(file));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = 'http://127.0.0.1:' + server.address().port;
    browser = await launch();
  });

  after(async () => {
    await darkBrowser?.close();
    await browser?.close();
    server?.close();
    fs.rmSync(work, {recursive: true, force: true});
  });
}
