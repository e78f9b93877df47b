// Every built-in drawing must be well-formed SVG, checked by xmllint, since
// the markup setter drops a drawing that does not parse.
import { afterAll, describe, expect, it } from 'vitest';
import { drawingFiles, wellFormed, xpath } from '../../tests/unit/xmllint.mjs';
import { SPECIES, speciesArt } from './catalog/catalog';
import { LOGOS } from './brand/logos';
import { initialsMarkup } from './brand/brand-logo';
import { SLOTS, WARDROBE_ITEMS, layersMarkup, wearLayers } from './shared/shared';

const SVG = 'http://www.w3.org/2000/svg';

const wrap = (body: string) => `<svg xmlns="${SVG}" viewBox="0 0 64 64">${body}</svg>`;
const fullOutfit = Object.fromEntries(SLOTS.map((slot) => [slot, WARDROBE_ITEMS.find((i) => i.slot === slot)!.id]));

const drawings: [string, string][] = [
  ...SPECIES.map((id): [string, string] => [`species-${id}`, speciesArt[id]]),
  ...Object.entries(LOGOS).map(([id, svg]): [string, string] => [`logo-${id}`, svg]),
  ...['my-agent', 'x', '<&>"\'', '   '].map((id, n): [string, string] => [`initials-${n}`, initialsMarkup(id)]),
  ...WARDROBE_ITEMS.map((item): [string, string] => [`item-${item.id}`, wrap(item.art)]),
  ...SPECIES.map((id): [string, string] => [`worn-${id}`, wrap(layersMarkup(wearLayers(id, fullOutfit)))])
];

const written = drawingFiles(drawings);
afterAll(() => written.remove());

describe('built-in drawings', () => {
  const all: string[] = written.files;

  it('all parse as XML', () => {
    expect(drawings.length).toBe(11 + 26 + 4 + 13 + 11);
    expect(wellFormed(all)).toBe('');
  });

  it('are SVG documents with their own view box', () => {
    const found = xpath(all, `boolean(/*[local-name()='svg' and namespace-uri()='${SVG}' and @viewBox])`);
    expect(Object.fromEntries(drawings.map(([name], n) => [name, found[n]]))).toEqual(
      Object.fromEntries(drawings.map(([name]) => [name, 'true']))
    );
  });

  it('the species have the body, eyes and mouth the pages animate', () => {
    const shape = (mouths: number) =>
      "/*[@viewBox='0 0 64 64' and count(*)=1 and *[local-name()='g' and @class='b']]" +
      " and count(//*[local-name()='g' and @class='e' and ancestor::*[@class='b']])=1" +
      " and count(//*[@class='e']//*)>=2" +
      ` and count(//*[@class='m' and ancestor::*[@class='b']])=${mouths}` +
      " and count(//*[local-name()='text'])=0";
    const speciesFiles = all.slice(0, SPECIES.length);
    const withMouth = xpath(speciesFiles, `boolean(${shape(1)})`);
    const withoutMouth = xpath(speciesFiles, `boolean(${shape(0)})`);
    const result = Object.fromEntries(SPECIES.map((id, n) => [id, id === 'pip' || id === 'duo' ? withoutMouth[n] : withMouth[n]]));
    expect(result).toEqual(Object.fromEntries(SPECIES.map((id) => [id, 'true'])));
    // Fixed colours only, nothing that reaches outside the drawing.
    for (const id of SPECIES) expect(speciesArt[id], id).not.toMatch(/currentColor|url\(|href/);
  });
});
