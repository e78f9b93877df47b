// The pet's retro look: a 16 by 16 sprite per species. A letter in a row
// names a palette entry (a the first), a point is empty; eye cells shut by
// the rule below when the pet naps.
import type { SpeciesId } from '../catalog/pet-kinds';

export interface Sprite {
  palette: readonly string[];
  rows: readonly string[];
  /** Eye cells as [x, y]. */
  eyes: readonly (readonly [number, number])[];
  /** Eye cells that keep the eye colour when the eyes shut. */
  keep: readonly (readonly [number, number])[];
  eyeColour: string;
}

export interface Cell {
  x: number;
  y: number;
  colour: string;
}

export const RETRO_DECORATIONS = { heart: '#FF5E7A', sparkles: '#FFE066', alert: '#FF9F0A' } as const;

function colourAt(s: Sprite, x: number, y: number): string | null {
  const ch = s.rows[y]?.[x];
  if (!ch || ch === '.') return null;
  return s.palette[ch.charCodeAt(0) - 97] ?? null;
}

const has = (list: Sprite['eyes'], x: number, y: number) => list.some(([a, b]) => a === x && b === y);

/** The body: every coloured cell that is not an eye. */
export function bodyCells(s: Sprite): Cell[] {
  const out: Cell[] = [];
  s.rows.forEach((row, y) => {
    for (let x = 0; x < row.length; x++) {
      const colour = colourAt(s, x, y);
      if (colour && !has(s.eyes, x, y)) out.push({ x, y, colour });
    }
  });
  return out;
}

/** Open eyes in the eye colour; shut eyes keep the marked cells and paint
 *  the others in their own colour, or in a neighbour's when that is the
 *  eye colour, else in the first palette colour. */
export function eyeCells(s: Sprite, shut: boolean): Cell[] {
  return s.eyes.map(([x, y]) => {
    if (!shut || has(s.keep, x, y)) return { x, y, colour: s.eyeColour };
    const own = colourAt(s, x, y);
    if (own && own !== s.eyeColour) return { x, y, colour: own };
    for (const nx of [x - 1, x + 1]) {
      const side = colourAt(s, nx, y);
      if (side && side !== s.eyeColour) return { x, y, colour: side };
    }
    return { x, y, colour: s.palette[0] };
  });
}

// One shape for every species, each in its own colours: a round body with
// ears, a belly and two eyes.
const SHAPE = [
  '................',
  '..aa........aa..',
  '..aaa......aaa..',
  '..aaaaaaaaaaaa..',
  '.aaaaaaaaaaaaaa.',
  '.aaaaaaaaaaaaaa.',
  '.aaaacaaaacaaaa.',
  '.aaaacaaaacaaaa.',
  '.aaaaaaaaaaaaaa.',
  '.aaaaaabbaaaaaa.',
  '..aaabbbbbbaaa..',
  '..aabbbbbbbbaa..',
  '..aabbbbbbbbaa..',
  '...aabbbbbbaa...',
  '....aa....aa....',
  '................'
] as const;

const EYES = [
  [5, 6],
  [5, 7],
  [10, 6],
  [10, 7]
] as const;
const KEEP = [
  [5, 7],
  [10, 7]
] as const;

const COLOURS: Readonly<Record<SpeciesId, readonly [string, string]>> = {
  clay: ['#D9854A', '#F2D3B3'],
  bit: ['#6FA8DC', '#D6E8F7'],
  noir: ['#3A3A40', '#8A8A94'],
  pip: ['#F2C94C', '#FFF1C1'],
  hop: ['#A3C47A', '#E4F0D3'],
  dip: ['#4FB3BF', '#CDEFF2'],
  spike: ['#9B7BC9', '#E3D7F3'],
  shelly: ['#C9A26B', '#F1E3CC'],
  caw: ['#2F3B52', '#7C8AA6'],
  duo: ['#E07A9A', '#F8D5E0'],
  gus: ['#8C7B6B', '#DDD2C7']
};

export function spriteOf(species: SpeciesId): Sprite {
  const [body, belly] = COLOURS[species];
  return { palette: [body, belly, '#1B1A18'], rows: SHAPE, eyes: EYES, keep: KEEP, eyeColour: '#1B1A18' };
}
