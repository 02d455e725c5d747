// The page as an application people keep: installed from its manifest,
// working with the network cut once its service worker has it, in the
// system's light or dark colours, every control reached by keyboard. And
// the README's screenshots, light and dark, desktop and phone.
//   node --test web/test/app.test.mjs            (Chromium)
//   BROWSER=firefox node --test web/test/app.test.mjs
import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {done, load, newPage, offline, origin, replaced, root, setUp, shots, site, text}
  from './harness.mjs';

setUp();

// What the site's worker must keep: every file of the site but itself.
const siteFiles = () => fs.readdirSync(site).filter((name) => name !== 'service-worker.js').sort();

// Waits until the page is the worker's, as a page is once the worker is
// active (it claims the pages open when it starts).
async function controlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 20000});
}

const cacheNames = (page) => page.evaluate(() => caches.keys());

// The names a cache holds, as the site's files are named.
const cached = (page, name) => page.evaluate(async (name) => {
  const cache = await caches.open(name);
  return (await cache.keys()).map((r) => new URL(r.url).pathname.replace(/^\//, '')).sort();
}, name);

async function openSample(page) {
  await page.click('#sample');
  await page.waitForFunction(
        () => document.getElementById('summary').textContent.startsWith('SOS_TEST.d88'), {timeout: 20000});
}

// Every violation of the page's policy, recorded from the document's start.
async function watchPolicy(page) {
  await page.evaluateOnNewDocument(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
        (e) => window.violations.push(e.violatedDirective + ' ' + e.blockedURI));
  });
}

test('the service worker keeps every file of the site and serves the page with the network cut', async () => {
  const page = await newPage();
  await watchPolicy(page);
  await load(page);
  await controlled(page);
  const names = await cacheNames(page);
  assert.equal(names.length, 1);
  // Named from the build: the project's version and a digest of the files.
  const version = fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8')
      .match(/project\(d88cut VERSION ([0-9.]+)/)[1];
  assert.match(names[0], new RegExp(`^d88-tools-${version.replace(/\./g, '\\.')}-[0-9a-f]{12}$`));
  assert.deepEqual(await cached(page, names[0]), siteFiles());
  // Each kept as the site has it.
  const kept = await page.evaluate(async (name) => {
    const cache = await caches.open(name);
    const bytes = async (file) => (await (await cache.match(file)).arrayBuffer()).byteLength;
    return {index: await bytes('index.html'), module: await bytes('d88.js')};
  }, names[0]);
  assert.deepEqual(kept, {
    index: fs.statSync(path.join(site, 'index.html')).size,
    module: fs.statSync(path.join(site, 'd88.js')).size,
  });

  await offline(page);
  try {
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]', {timeout: 20000});
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    await openSample(page);
    assert.match(await text(page, '#summary'), /^SOS_TEST\.d88: [\d,]+ bytes, 1 disk/);
    assert.ok(await page.$$eval('#grid .cell', (c) => c.length) > 0);
    // The folder itself, as a host serves it, is the page too.
    await page.goto(origin + '/');
    await page.waitForSelector('body[data-ready="true"]', {timeout: 20000});
    assert.equal(await text(page, 'h1'), 'D88 disk tools');
  } finally {
    await offline(page, false);
  }
  assert.deepEqual(await page.evaluate(() => window.violations), []);
  await done(page);
});

test('a new build replaces the old build\'s cache and leaves others alone', async () => {
  const page = await newPage();
  await load(page);
  await controlled(page);
  const [old] = await cacheNames(page);
  await page.evaluate(() => caches.open('someone-else').then((c) => c.put('x', new Response('x'))));
  const worker = fs.readFileSync(path.join(site, 'service-worker.js'), 'utf8');
  replaced.set('/service-worker.js', worker.replace(old, 'd88-tools-9.9.9-000000000000'));
  try {
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await page.waitForFunction(async () => {
      const names = await caches.keys();
      return names.includes('d88-tools-9.9.9-000000000000') && names.length === 2;
    }, {timeout: 20000});
  } finally {
    replaced.clear();
  }
  assert.deepEqual((await cacheNames(page)).sort(), ['d88-tools-9.9.9-000000000000', 'someone-else']);
  assert.deepEqual(await cached(page, 'd88-tools-9.9.9-000000000000'), siteFiles());
  await done(page);
});

test('from file:// neither the manifest nor a worker is asked for, and the console stays clean', async () => {
  const page = await newPage();
  const complaints = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') complaints.push(m.text());
  });
  const asked = [];
  page.on('request', (request) => asked.push(path.basename(new URL(request.url()).pathname)));
  await load(page, 'file://' + path.join(site, 'index.html'));
  await openSample(page);
  // The worker would be registered once the page has loaded: after that.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
  assert.equal(await page.$('link[rel="manifest"]'), null);
  // Chromium tells of the page's requests from file://, Firefox does not.
  assert.ok(!asked.includes('manifest.webmanifest') && !asked.includes('service-worker.js'), String(asked));
  assert.deepEqual(complaints, []);
  await done(page);
});

// What the site serves, as a browser installing the page fetches it.
async function served(name) {
  const response = await fetch(new URL(name, origin + '/'));
  assert.equal(response.status, 200, name);
  return {type: response.headers.get('content-type'), bytes: Buffer.from(await response.arrayBuffer())};
}

test('the manifest: linked from the page, valid, and its icons there at their sizes', async () => {
  const page = await newPage();
  await watchPolicy(page);
  await load(page);
  const href = await page.$eval('link[rel="manifest"]', (e) => e.getAttribute('href'));
  const manifest = JSON.parse((await served(href)).bytes.toString('utf8'));
  assert.match(manifest.name, /D88 ディスクツール/);
  assert.match(manifest.name, /D88 disk tools/);
  assert.ok(manifest.short_name.length <= 12, manifest.short_name);
  assert.equal(manifest.display, 'standalone');
  assert.equal(new URL(manifest.start_url, origin + '/' + href).href, origin + '/index.html');
  assert.equal(new URL(manifest.scope, origin + '/' + href).href, origin + '/');
  for (const colour of [manifest.theme_color, manifest.background_color]) assert.match(colour, /^#[0-9a-f]{6}$/);
  // What an installed application needs: a 192 and a 512 pixel PNG, and one
  // for a system's mask.
  const sizes = new Set(manifest.icons.filter((i) => i.type === 'image/png').map((i) => i.sizes));
  assert.ok(sizes.has('192x192') && sizes.has('512x512'));
  assert.ok(manifest.icons.some((i) => i.purpose.split(' ').includes('maskable')));
  for (const icon of manifest.icons) {
    const {type, bytes} = await served(icon.src);
    assert.equal(type, icon.type, icon.src);
    if (icon.type === 'image/png') {
      assert.ok(bytes.subarray(0, 8).equals(Buffer.from('89504e470d0a1a0a', 'hex')), icon.src);
      assert.equal(bytes.toString('latin1', 12, 16), 'IHDR');
      assert.equal(`${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`, icon.sizes, icon.src);
    } else {
      assert.match(bytes.toString('utf8'), /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 100 100">/);
    }
    // The page draws each one, its policy allowing it.
    const drawn = await page.evaluate((src) => new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve(image.naturalWidth > 0);
      image.onerror = () => resolve(false);
      image.src = src;
    }), icon.src);
    assert.equal(drawn, true, icon.src);
  }
  assert.deepEqual(await page.$$eval('meta[name="theme-color"]', (m) => m.map((e) => e.media)),
      ['(prefers-color-scheme: light)', '(prefers-color-scheme: dark)']);
  // Fetched by the browser itself, and the worker registered, within the
  // page's policy.
  await controlled(page);
  assert.deepEqual(await page.evaluate(() => window.violations), []);
  await done(page);
});

// In the page: the colours of what it shows, as computed, and their
// contrast (WCAG's ratio of relative luminances) with what is behind them.
function colours(page) {
  return page.evaluate(() => {
    const rgb = (c) => {
      const m = c.match(/rgba?\(([\d.]+),? ([\d.]+),? ([\d.]+)(?:,? \/?\s*([\d.]+))?\)/);
      return m ? {c: [+m[1], +m[2], +m[3]], a: m[4] === undefined ? 1 : +m[4]} : null;
    };
    const luminance = ({c}) => {
      const [r, g, b] = c.map((v) => v / 255).map((v) => v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ratio = (a, b) => {
      const [x, y] = [luminance(a), luminance(b)];
      return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
    };
    // The first opaque background from the element up.
    const behind = (e) => {
      for (; e; e = e.parentElement) {
        const b = rgb(getComputedStyle(e).backgroundColor);
        if (b && b.a > 0) return b;
      }
      return rgb('rgb(255, 255, 255)');
    };
    const page = behind(document.body);
    const textOf = (selector) => {
      const e = document.querySelector(selector);
      if (!e) return null;
      return ratio(rgb(getComputedStyle(e).color), behind(e));
    };
    const result = {
      page: getComputedStyle(document.documentElement).backgroundColor,
      ink: getComputedStyle(document.body).color,
      text: {},
      cells: {},
    };
    for (const selector of [
      'body', 'h1', '.lead', 'small', '#summary', '#fsFiles td', '#plan td.whole', '#cutLog',
      '#fixLog', '.actions a', 'button#cut', 'button[aria-pressed="true"]', 'button#language',
      '#drop .choose', 'select', 'input[type="text"]', 'pre', '.cellInfo', '.legend', '.grid .cylinder',
      'footer', 'dt', '.bad',
    ]) {
      result.text[selector] = textOf(selector);
    }
    // The states the sample does not show, each put for a moment on an
    // element that can have it: a file cut short or not cut, a log saying
    // a refusal, the drop zone with a file over it.
    const as = (selector, className, inner = selector) => {
      const e = document.querySelector(selector);
      const was = e.className;
      e.classList.add(className);
      const got = textOf(inner);
      e.className = was;
      return got;
    };
    result.text['td.short'] = as('#plan tbody td:last-child', 'short');
    result.text['td.notcut'] = as('#plan tbody td:last-child', 'notcut');
    result.text['.log.bad'] = as('#cutLog', 'bad');
    result.text['#drop.over'] = as('#drop', 'over', '#drop span');
    result.text['#drop.over .choose'] = as('#drop', 'over', '#drop .choose');
    // A button as it looks unusable: its colours, set as the style sheet
    // sets them for that state.
    const probe = document.createElement('button');
    probe.textContent = 'x';
    document.body.appendChild(probe);
    probe.disabled = true;
    result.text['button:disabled'] = ratio(rgb(getComputedStyle(probe).color), behind(probe));
    probe.remove();
    // A cell of the picture, a shape and no text: 3:1 with the page, but
    // for a sector that is not there at all, drawn faint on purpose.
    for (const cell of document.querySelectorAll('.legend .cell')) {
      const state = [...cell.classList].find((c) => c !== 'cell');
      result.cells[state] = ratio(rgb(getComputedStyle(cell).backgroundColor), page);
    }
    // The focus ring, around a control on the page.
    const accent = getComputedStyle(document.documentElement).getPropertyValue('--accent').trim();
    const ring = document.createElement('span');
    ring.style.color = accent;
    document.body.appendChild(ring);
    result.ring = ratio(rgb(getComputedStyle(ring).color), page);
    ring.remove();
    return result;
  });
}

for (const scheme of ['light', 'dark']) {
  test(`${scheme} colours: as the system asks, every text readable, every cell seen`, async () => {
    const page = await newPage({scheme});
    await load(page);
    assert.equal(await page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches), scheme === 'dark');
    await openSample(page);
    // Logs and a text file's view written, a link to each cut file shown.
    await page.click('#cut');
    await page.click('#fix');
    await page.waitForFunction(() => document.getElementById('fixLog').textContent !== '');
    const got = await colours(page);
    const expected = scheme === 'dark' ?
      {page: 'rgb(21, 24, 30)', ink: 'rgb(230, 233, 239)'} :
      {page: 'rgb(255, 255, 255)', ink: 'rgb(29, 36, 48)'};
    assert.deepEqual({page: got.page, ink: got.ink}, expected);
    for (const [selector, ratio] of Object.entries(got.text)) {
      if (ratio === null) continue;
      assert.ok(ratio >= 4.5, `${scheme}: ${selector} at ${ratio.toFixed(2)}:1`);
    }
    assert.ok(got.text.body >= 7, `${scheme}: body text at ${got.text.body}`);
    assert.equal(Object.keys(got.cells).length, 9);
    for (const [state, ratio] of Object.entries(got.cells)) {
      if (state === 'absent') continue;
      assert.ok(ratio >= 3, `${scheme}: a ${state} cell at ${ratio.toFixed(2)}:1`);
    }
    assert.ok(got.ring >= 3, `${scheme}: the focus ring at ${got.ring}`);
    // A button pointed at: the accent behind its text.
    await page.hover('#cut');
    const hovered = await page.$eval('#cut', (e) => [getComputedStyle(e).color, getComputedStyle(e).backgroundColor]);
    assert.notEqual(hovered[0], hovered[1]);
    assert.ok(contrast(hovered[0], hovered[1]) >= 4.5, `${scheme}: ${hovered}`);
    await page.mouse.move(0, 0);
    await done(page);
  });
}

function contrast(a, b) {
  const luminance = (c) => {
    const [r, g, bl] = c.match(/[\d.]+/g).slice(0, 3).map((v) => +v / 255)
        .map((v) => v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [x, y] = [luminance(a), luminance(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

// Every control the keyboard should reach, in the document's order: shown,
// usable, not taken out of the order.
function controls(page) {
  return page.evaluate(() => {
    const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
    return [...document.querySelectorAll('button, select, input, a[href], summary, [tabindex]')]
        .filter((e) => shown(e) && !e.disabled && e.tabIndex >= 0 && !e.closest('[hidden]'))
        .map((e) => e.id || e.tagName.toLowerCase() + ':' + e.textContent.trim().slice(0, 20));
  });
}

// Tab from the top of the page to its end: where the focus lands each time,
// and whether a ring shows it there (on the drop zone's button for the
// file input it hides).
async function tabThrough(page, most = 200) {
  // The start of the keyboard's order: the document itself (a click leaves
  // it at what was clicked, even once that lost the focus).
  await page.evaluate(() => {
    document.body.tabIndex = -1;
    document.body.focus();
    document.body.removeAttribute('tabindex');
  });
  const stops = [];
  for (let i = 0; i < most; ++i) {
    await page.keyboard.press('Tab');
    const stop = await page.evaluate(() => {
      const e = document.activeElement;
      if (!e || e === document.body || e === document.documentElement) return null;
      const shows = e.id === 'file' ? document.querySelector('#drop .choose') : e;
      const style = getComputedStyle(shows);
      return {
        name: e.id || e.tagName.toLowerCase() + ':' + e.textContent.trim().slice(0, 20),
        ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
      };
    });
    // Past the last control the focus goes back to the document
    // (Chromium), or to the browser's own controls, the page's last control
    // staying its active element (Firefox).
    if (!stop || (stops.length > 0 && (stop.name === stops[0].name || stop.name === stops.at(-1).name))) break;
    stops.push(stop);
  }
  return stops;
}

test('by keyboard: Tab reaches every control in order, each with a ring', async () => {
  const page = await newPage();
  await load(page);
  // Before an image: the switch, the file input, the sample. (Not past the
  // page's end: Firefox would then give the focus to its own controls.)
  const before = await tabThrough(page, 3);
  assert.deepEqual(before.map((s) => s.name), ['language', 'file', 'sample']);
  for (const stop of before) assert.ok(stop.ring, `no focus ring on ${stop.name}`);
  await openSample(page);
  await page.click('#fix');
  await page.mouse.move(0, 0);
  const expected = await controls(page);
  assert.ok(expected.length > 30, String(expected.length));
  for (const name of ['language', 'file', 'sample', 'files-zip', 'cut', 'raw', 'hfe', 'fix', 'editProtect',
    'editName', 'editMedia', 'set', 'grid', 'blankForm', 'blankName', 'blankUnformatted', 'new']) {
    assert.ok(expected.includes(name), name);
  }
  const stops = await tabThrough(page);
  // A scrolling box the browser itself makes a stop of may come between.
  assert.deepEqual(stops.map((s) => s.name).filter((n) => expected.includes(n)), expected);
  for (const stop of stops) assert.ok(stop.ring, `no focus ring on ${stop.name}`);
  await done(page);
});

// The README's pictures: the sample disk open, in the system's light and
// dark colours, on a desktop's screen (in English) and a phone's (in
// Japanese), the top of the page as it first shows.
test('screenshots, light and dark, desktop and phone', async () => {
  for (const scheme of ['light', 'dark']) {
    for (const [width, height, language] of [[1280, 800, 'en-US'], [390, 844, 'ja-JP']]) {
      const page = await newPage({scheme, width, height, language});
      await load(page);
      await openSample(page);
      await page.mouse.move(0, 0);
      await page.evaluate(() => {
        document.activeElement?.blur();
        window.scrollTo(0, 0);
      });
      const file = path.join(shots, `screenshot-${scheme}-${width}.png`);
      await page.screenshot({path: file});
      const png = fs.readFileSync(file);
      assert.equal(png.readUInt32BE(16), width);
      await done(page);
    }
  }
});
