// A real browser (the system's chromium, headless) loads the home page: its
// title, heading, footer year and links, the stylesheet fetched and applied,
// and the links leading to the not-found page. The screenshot is kept.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { chromium } from 'playwright-core';

const base = process.env.SORVEL_BASE_URL;
const artifacts = process.env.SORVEL_ARTIFACTS || tmpdir();

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // not on PATH; try the next name
    }
  }
  throw new Error('no chromium on PATH (scripts/setup --test installs it)');
}

test('the home page in a headless browser', async () => {
  const isRoot = process.getuid && process.getuid() === 0;
  const userDataDir = mkdtempSync(join(tmpdir(), 'sorvel-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: !isRoot,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1024, height: 640 },
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    const seen = [];
    page.on('response', (r) => seen.push([r.url(), r.status()]));
    const response = await page.goto(base + '/', { waitUntil: 'load' });
    assert.equal(response.status(), 200);
    assert.equal(response.headers()['content-type'], 'text/html; charset=utf-8');

    assert.equal(await page.title(), 'Tavrine Vorle');
    assert.equal(await page.textContent('h1'), 'Tavrine Vorle');
    const footer = (await page.textContent('footer p')).trim();
    assert.equal(footer, `\u00a9 ${new Date().getFullYear()} Tavrine Vorle`);
    const links = await page.$$eval('nav a', (as) => as.map((a) => [a.getAttribute('href'), a.textContent]));
    assert.deepEqual(links, [['/blog', 'Blog'], ['/about', 'About'], ['/contact', 'Contact']]);

    // The stylesheet came from the server and its rules apply.
    assert.deepEqual(seen.find(([url]) => url === base + '/assets/index.css'), [base + '/assets/index.css', 200]);
    const styles = await page.evaluate(() => ({
      h1: getComputedStyle(document.querySelector('h1')).color,
      body: getComputedStyle(document.body).backgroundColor,
      sheets: document.styleSheets.length,
    }));
    assert.deepEqual(styles, { h1: 'rgb(12, 34, 56)', body: 'rgb(250, 240, 230)', sheets: 1 });

    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: join(artifacts, 'home-page.png'), fullPage: true });

    for (const [href] of links) {
      const r = await page.goto(base + href);
      assert.equal(r.status(), 404, href);
      assert.equal(await page.evaluate(() => document.body.innerText), '404 page not found');
    }
    // Clicking a link goes the same way.
    await page.goto(base + '/');
    await Promise.all([page.waitForURL(base + '/about'), page.click('text=About')]);
    assert.equal(await page.evaluate(() => document.body.innerText), '404 page not found');
  } finally {
    await context.close();
    rmSync(userDataDir, { recursive: true, force: true });
  }
});
