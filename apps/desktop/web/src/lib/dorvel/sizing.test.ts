import { describe, expect, it } from 'vitest';
import {
  boundsRequest,
  compactWidth,
  expandedEstimate,
  geometry,
  hitRects,
  menuSize,
  paintedOutline,
  placedSize,
  questionHeight,
  transitionPath,
  type CompactWidthInputs,
  type ExpandedInputs,
  type GeometryInputs,
  type HitInputs
} from './sizing';

const compact = (x: Partial<CompactWidthInputs>): number =>
  compactWidth({ textWidth: 0, sessions: 1, summary: false, usageWarning: false, state: 'running', hasCue: false, avatars: 0, style: 'attached', wide: false, petHidden: false, ...x });

const geo = (x: Partial<GeometryInputs>) =>
  geometry({ view: 'compact', style: 'attached', compactW: 380, expandedH: 274, alertH: 194, questionH: 310, cover: 'show', deskSize: 'medium', ...x });

const attached = { style: 'attached' as const, shownView: 'compact' as const, menuOpen: false, deskSize: 'medium' as const };

describe('compact width', () => {
  it.each([
    ['one running session', {}, 380],
    ['one done session with a 100 px text', { state: 'done' as const, textWidth: 100 }, 256],
    ['a done session with a cue takes the long jump', { state: 'done' as const, textWidth: 100, hasCue: true }, 326],
    ['a waiting session adds its jump to 380', { state: 'waiting' as const }, 438],
    ['two avatars add their room', { avatars: 2 }, 431],
    ['never wider than 520 while working', { avatars: 3, state: 'waiting' as const, hasCue: true }, 520],
    ['no sessions, a short text', { sessions: 0, state: undefined, textWidth: 60 }, 300],
    ['no sessions, a long text stops at 460', { sessions: 0, state: undefined, textWidth: 500 }, 460],
    ['a summary is not notable', { summary: true, textWidth: 200 }, 314],
    ['wide attached adds 72', { wide: true }, 452],
    ['wide floating does not', { wide: true, style: 'floating' as const }, 380],
    ['a hidden pet takes 30 off', { petHidden: true }, 350]
  ])('%s', (_name, x, expected) => {
    expect(compact(x)).toBe(expected);
  });

  it('running: 380 wide, 408 outer, a 680 by 40 window', () => {
    const g = geo({ compactW: compact({}) });
    expect([g.w, g.outerW, g.outerH]).toEqual([380, 408, 40]);
    expect(boundsRequest(g.outerW, g.outerH, false, false, attached).args).toEqual({ width: 680, height: 40, floating: false });
  });

  it('done with a 100 px text: 256 wide, 284 outer', () => {
    expect(geo({ compactW: compact({ state: 'done', textWidth: 100 }) }).outerW).toBe(284);
  });
});

describe('heights', () => {
  it.each([
    [0, false, 222],
    [2, false, 226],
    [4, false, 310],
    [0, true, 298],
    [4, true, 386],
    [10, false, 420],
    [10, true, 420]
  ])('question with %d options, several %s: %d', (n, several, h) => {
    expect(questionHeight(n, several)).toBe(h);
  });

  it.each([
    ['three sessions', { sessions: 3 }, 274],
    ['no sessions counts one row', { sessions: 0 }, 142],
    ['an update notice alone has no rows', { sessions: 0, updateShown: true, notes: 5 }, 76 + 66 + 57],
    ['desk rows are taller', { style: 'desk' as const, sessions: 2 }, 64 + 140 + 104]
  ])('expanded estimate: %s', (_name, x: Partial<ExpandedInputs>, h) => {
    expect(expandedEstimate({ ...{ style: 'attached', sessions: 0, updateShown: false, notes: 0, natural: 0 }, ...x } as ExpandedInputs)).toBe(h);
  });

  it('expanded with three sessions asks for 680 by 306', () => {
    const g = geo({ view: 'expanded', expandedH: 274 });
    expect([g.w, g.outerW]).toEqual([620, 648]);
    expect(boundsRequest(g.outerW, g.outerH, false, false, { ...attached, shownView: 'expanded' })).toEqual({
      args: { width: 680, height: 306, floating: false },
      visible: { w: 648, h: 274 }
    });
  });

  it('the open desk panel rounds less and adds the pet below', () => {
    const g = geo({ view: 'alert', style: 'desk', alertH: 200, deskSize: 'large' });
    expect([g.r, g.outerW, g.outerH]).toEqual([24, 508, 310]);
  });
});

describe('bounds', () => {
  it('the compact menu in the attached style: 680 by 292', () => {
    const m = menuSize(geo({ compactW: 380 }));
    expect(boundsRequest(m.w, m.h, false, false, { ...attached, menuOpen: true }).args).toEqual({ width: 680, height: 292, floating: false });
  });

  it('the desk pet alone places the desk window; with the menu the desk menu size', () => {
    const desk = { ...attached, style: 'desk' as const };
    const size = placedSize(geo({ style: 'desk' }), desk);
    expect(size).toEqual({ w: 320, h: 138, desk: true });
    expect(boundsRequest(size.w, size.h, false, true, desk)).toEqual({ args: { width: 320, height: 138, floating: false }, visible: null });
    expect(boundsRequest(1, 1, false, true, { ...desk, menuOpen: true, deskSize: 'small' }).args).toEqual({ width: 300, height: 338, floating: false });
  });
});

describe('hit rectangles', () => {
  const base: HitInputs = {
    style: 'attached',
    paintedView: 'compact',
    menuOpen: false,
    cover: 'show',
    visible: { w: 408, h: 40 },
    deskPanel: false,
    deskParts: [{ x: 10, y: 20, w: 30, h: 30 }],
    deskPanelParts: [{ x: 0, y: 0, w: 400, h: 200 }, { x: 320, y: 210, w: 72, h: 72 }]
  };

  it.each([
    ['attached compact: the centred surface', {}, [{ x: 136, y: 0, w: 408, h: 40 }]],
    ['fractions round outwards', { visible: { w: 300.5, h: 40.2 } }, [{ x: 189, y: 0, w: 301, h: 41 }]],
    ['wider than the window is cut to it', { visible: { w: 700, h: 100 } }, [{ x: 0, y: 0, w: 680, h: 100 }]],
    ['the menu makes the whole window take the pointer', { menuOpen: true }, []],
    ['the line cover takes nothing', { cover: 'line' as const }, []],
    ['no visible rectangle yet', { visible: null }, []],
    ['the desk pet and its parts grow by 4', { style: 'desk' as const, visible: null }, [{ x: 6, y: 16, w: 38, h: 38 }]],
    [
      'the open desk panel: surface and pet',
      { style: 'desk' as const, paintedView: 'alert' as const, deskPanel: true, visible: null },
      [{ x: -4, y: -4, w: 408, h: 208 }, { x: 316, y: 206, w: 80, h: 80 }]
    ]
  ])('%s', (_name, x, expected) => {
    expect(hitRects({ ...base, ...x })).toEqual(expected);
  });
});

describe('painted outline', () => {
  it('a floating surface has its four corners cut, row by row', () => {
    expect(paintedOutline('floating', { w: 20, h: 8, r: 3 })).toEqual([
      { x: 332, y: 6, w: 16, h: 1 },
      { x: 331, y: 7, w: 18, h: 2 },
      { x: 330, y: 9, w: 20, h: 2 },
      { x: 331, y: 11, w: 18, h: 2 },
      { x: 332, y: 13, w: 16, h: 1 }
    ]);
  });

  it('an attached surface keeps its square top with the ears and cuts its bottom corners', () => {
    const rows = paintedOutline('attached', { w: 300, h: 40, r: 20 });
    expect(rows.slice(0, 2)).toEqual([
      { x: 180, y: 0, w: 320, h: 1 },
      { x: 183, y: 1, w: 314, h: 1 }
    ]);
    expect(rows).toContainEqual({ x: 190, y: 9, w: 300, h: 11 });
    expect(rows[rows.length - 1]).toEqual({ x: 206, y: 39, w: 268, h: 1 });
    // Nothing below the surface: its shadow's room stays out.
    expect(Math.max(...rows.map((r) => r.y + r.h))).toBe(40);
  });

  it('the desk style paints no such surface', () => {
    expect(paintedOutline('desk', { w: 400, h: 200, r: 24 })).toEqual([]);
  });
});

describe('transition paths', () => {
  const small = { w: 408, h: 40 };
  const big = { w: 648, h: 274 };
  it.each([
    ['to compact closes', 'expanded', 'compact', big, small, false, 'attached', 'close'],
    ['to compact in the desk style does not close', 'expanded', 'compact', big, small, false, 'desk', 'open'],
    ['a bigger view grows', 'compact', 'expanded', small, big, false, 'attached', 'grow'],
    ['a smaller other view opens', 'question', 'alert', { w: 508, h: 348 }, { w: 508, h: 194 }, false, 'attached', 'open'],
    ['only the card changed', 'alert', 'alert', { w: 508, h: 194 }, { w: 508, h: 194 }, true, 'attached', 'cross'],
    ['nothing changed', 'alert', 'alert', { w: 508, h: 194 }, { w: 508, h: 190 }, false, 'attached', 'same']
  ] as const)('%s', (_name, fromView, toView, from, to, cardChanged, style, path) => {
    expect(transitionPath({ style, fromView, toView, from, to, cardChanged })).toBe(path);
  });
});
