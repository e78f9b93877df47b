import { describe, expect, it } from 'vitest';
import { SPECIES } from '../catalog/pet-kinds';
import { bodyCells, eyeCells, spriteOf, type Sprite } from './retro';

// Eyes at (1,0) over the eye colour, (2,0) over a body colour, (1,1) kept.
const tiny: Sprite = {
  palette: ['#111111', '#222222', '#000000'],
  rows: ['acb.', 'acc.'],
  eyes: [[1, 0], [2, 0], [1, 1], [2, 1]],
  keep: [[1, 1]],
  eyeColour: '#000000'
};

describe('the retro sprite', () => {
  it('paints the body without the eyes, and open eyes in the eye colour', () => {
    expect(bodyCells(tiny)).toEqual([
      { x: 0, y: 0, colour: '#111111' },
      { x: 0, y: 1, colour: '#111111' }
    ]);
    expect(eyeCells(tiny, false).map((c) => c.colour)).toEqual(['#000000', '#000000', '#000000', '#000000']);
  });

  it('shuts the eyes: kept cells stay, others take their own colour, a neighbour or the first colour', () => {
    expect(eyeCells(tiny, true)).toEqual([
      // Its own colour is the eye colour: the left neighbour's.
      { x: 1, y: 0, colour: '#111111' },
      // Its own colour, b.
      { x: 2, y: 0, colour: '#222222' },
      { x: 1, y: 1, colour: '#000000' },
      // The eye colour with an eye on the left and nothing on the right: the first colour.
      { x: 2, y: 1, colour: '#111111' }
    ]);
  });

  it('has a 16 by 16 sprite for every species', () => {
    for (const id of SPECIES) {
      const s = spriteOf(id);
      expect(s.rows.length).toBe(16);
      expect(s.rows.every((r) => r.length === 16)).toBe(true);
    }
  });
});
