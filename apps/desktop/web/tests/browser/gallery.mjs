// Browser checks of the shared drawings (pet marks, brand logos, the
// wearing pet and the markup setter) on a test-only gallery page, served
// with the shipped policy. Its screenshot is kept for review.
//
//   node tests/browser/gallery.mjs --server <asset_server> --out <png>
//                                  [--browser <chromium>]
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { WAIT, bundle, expect, expectQuiet, option, runBrowserChecks, watchedPage } from './harness.mjs';

const gallery = join(dirname(fileURLToPath(import.meta.url)), 'gallery');
const out = option('--out');

const serve = async (work) => [
  ['/test/gallery', join(gallery, 'index.html')],
  [
    '/test/gallery.js',
    // Styles go in through the script, as one file is all the server is given.
    await bundle(join(gallery, 'main.svelte.ts'), join(work, 'gallery'), 'gallery.js', [
      svelte({ configFile: false, compilerOptions: { css: 'injected' } })
    ])
  ]
];

await runBrowserChecks('tamboa-gallery-', serve, async ({ origin, browser, check }) => {
  const context = await browser.newContext({ viewport: { width: 1232, height: 900 }, deviceScaleFactor: 2 });
  const { page, log } = await watchedPage(context);
  const response = await page.goto(origin + '/test/gallery');
  expect(response.headers()['content-security-policy'], 'served without a policy');
  await page.locator('main[data-page="gallery"]').waitFor({ timeout: WAIT });

  await check('the gallery shows every species and logo under the served policy', async () => {
    expect((await page.locator('[data-species] .mark svg').count()) === 11, 'species drawn');
    expect((await page.locator('[data-logo] .brand-logo svg').count()) === 26, 'logos drawn');
    expectQuiet(log);
    mkdirSync(dirname(out), { recursive: true });
    await page.screenshot({ path: out, fullPage: true });
    console.log(`        screenshot: ${out}`);
  });

  await check('BrandLogo of codex at the defaults is a 22 px white tile with 6 px corners and the mark at 78%', async () => {
    const tile = await page.locator('#codex .brand-logo').evaluate((el) => {
      const style = getComputedStyle(el);
      const box = el.getBoundingClientRect();
      const mark = el.querySelector('svg').getBoundingClientRect();
      return {
        w: box.width, h: box.height, bg: style.backgroundColor, radius: style.borderRadius,
        hidden: el.getAttribute('aria-hidden'), mw: mark.width, mh: mark.height,
        cx: mark.x + mark.width / 2 - (box.x + box.width / 2), shrink: style.flexShrink,
        hexagon: !!el.querySelector('path[d^="M12 2.5 L20.2"]')
      };
    });
    expect(tile.w === 22 && tile.h === 22, `size ${tile.w}x${tile.h}`);
    expect(tile.bg === 'rgb(255, 255, 255)' && tile.radius === '6px', `${tile.bg} ${tile.radius}`);
    expect(tile.hidden === 'true' && tile.shrink === '0', `aria-hidden ${tile.hidden}, shrink ${tile.shrink}`);
    expect(Math.abs(tile.mw - 17.16) < 0.05 && Math.abs(tile.mh - 17.16) < 0.05 && Math.abs(tile.cx) < 0.05,
      `mark ${tile.mw}x${tile.mh}, off centre by ${tile.cx}`);
    expect(tile.hexagon, 'not the codex mark');
  });

  await check('an empty id gives an empty tile, three spaces give "?"', async () => {
    expect((await page.locator('#empty .brand-logo').evaluate((el) => el.childNodes.length)) === 0, 'empty tile has content');
    expect((await page.locator('#blank .brand-logo text').textContent()) === '?', 'blank id');
    const kc = await page.locator('[data-initials="kilo_code"] text').evaluate((el) => ({
      text: el.textContent, size: el.getAttribute('font-size'), fill: getComputedStyle(el).fill
    }));
    expect(kc.text === 'KC' && kc.size === '9.5' && kc.fill === 'rgb(17, 17, 17)', JSON.stringify(kc));
  });

  await check('PetMark hops once per new cheer value and not again for the same value', async () => {
    const starts = () => page.evaluate(() => window.__hops);
    await page.evaluate(() => {
      window.__hops = 0;
      document.querySelector('#cheer').addEventListener('animationstart', () => (window.__hops += 1));
    });
    const classes = async () => page.locator('#cheer > span').getAttribute('class');
    expect(!(await classes()).includes('cheer'), 'cheer 0 already cheers');
    for (const [value, hops] of [[1, 1], [2, 2]]) {
      await page.evaluate((v) => window.__gallery.setCheer(v), value);
      await page.waitForFunction((n) => window.__hops >= n, hops, { timeout: WAIT });
    }
    expect((await classes()).split(/\s+/).includes('cheer'), `class ${await classes()}`);
    // The same value again: nothing is rebuilt, so nothing starts.
    await page.evaluate(() => window.__gallery.setCheer(2));
    await page.waitForTimeout(300);
    expect((await starts()) === 2, `hops: ${await starts()}`);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.evaluate(() => window.__gallery.setCheer(3));
    await page.waitForTimeout(300);
    expect((await starts()) === 2, 'hopped with reduced motion');
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    expect((await page.locator('#unknown .mark').evaluate((el) => el.childNodes.length)) === 0, 'unknown species drawn');
  });

  await check('setMarkup keeps an unchanged drawing and refuses what could run', async () => {
    const result = await page.evaluate(() => {
      const { setMarkup } = window.__gallery;
      const box = document.createElement('div');
      document.body.append(box);
      const one = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4"/></svg>';
      setMarkup(box, one);
      const first = box.firstChild;
      setMarkup(box, one);
      const kept = box.firstChild === first;
      setMarkup(box, '<svg xmlns="http://www.w3.org/2000/svg" onload="window.__ran=1"><circle r="1"/></svg>');
      const withHandler = box.childNodes.length;
      setMarkup(box, '<svg xmlns="http://www.w3.org/2000/svg"><script>window.__ran=2</script><circle r="1"/></svg>');
      const withScript = box.childNodes.length;
      setMarkup(box,
        '<svg xmlns="http://www.w3.org/2000/svg"><a href="https://example.com"><rect/></a>' +
        '<circle r="1"/><use href="#a"/><foreignObject><div>x</div></foreignObject></svg>');
      const cleaned = box.innerHTML;
      setMarkup(box, '<svg><unclosed>');
      const broken = box.childNodes.length;
      setMarkup(box, '');
      box.remove();
      return { kept, withHandler, withScript, cleaned, broken, ran: window.__ran ?? 0 };
    });
    expect(result.kept, 'an unchanged text replaced the content');
    expect(result.ran === 0, 'a script ran');
    expect(result.withHandler === 0 && result.withScript === 0, 'markup that could run was shown');
    expect(!/href|<a|<use|foreign|<div/i.test(result.cleaned), `left: ${result.cleaned}`);
    expect(result.cleaned.includes('<circle'), `dropped too much: ${result.cleaned}`);
    expect(result.broken === 0, 'malformed markup was shown');
  });

  await check('WearPet draws the cape behind the body and the hat in front, turning about the body', async () => {
    await page.evaluate(() => window.__gallery.setOutfit({ back: 'little-cape', head: 'party-hat', face: 'bow-tie' }));
    const shape = await page.locator('#outfit .wear-pet').evaluate((el) => {
      const kids = [...el.children].map((c) => c.getAttribute('class').split(' ')[0]);
      const layers = [...el.querySelectorAll(':scope > svg.layer')];
      const groups = layers.map((l) => [...l.querySelectorAll(':scope > g.ba > g')].map((g) => g.getAttribute('transform')));
      const b = el.querySelector('.body .b').getBBox();
      return {
        kids, groups,
        hidden: layers.map((l) => l.getAttribute('aria-hidden')),
        box: layers.map((l) => l.getAttribute('viewBox')),
        origin: getComputedStyle(layers[0].querySelector('g.ba')).transformOrigin,
        expected: [b.x + b.width / 2, b.y + b.height]
      };
    });
    expect(shape.kids.join() === 'layer,body,layer', `order ${shape.kids}`);
    expect(JSON.stringify(shape.groups) ===
      JSON.stringify([['translate(20 40) rotate(0) scale(0.85)'], ['translate(32 30) rotate(0) scale(0.9)']]),
      `layers ${JSON.stringify(shape.groups)}`);
    expect(shape.hidden.join() === 'true,true' && shape.box.join() === '0 0 64 64,0 0 64 64', 'layer svg attributes');
    const origin = shape.origin.split(' ').map(parseFloat);
    expect(origin.every((v, i) => Math.abs(v - shape.expected[i]) < 0.01) && shape.origin !== '32px 58px',
      `origin ${shape.origin}, body ${shape.expected}`);
    await page.evaluate(() => window.__gallery.setOutfit({ head: 'bow-tie' }));
    expect((await page.locator('#outfit svg.layer').count()) === 0, 'a neck item drawn on the head');
    expect(log.errors.length === 0, `errors: ${log.errors.join(' | ')}`);
  });
});
