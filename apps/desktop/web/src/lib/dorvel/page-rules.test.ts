import { describe, expect, it } from 'vitest';
import { readCard } from './card-view';
import { describeTarget, pageErrorLine, rejectionLine } from './diagnostics';
import {
  autoOpen,
  collapse,
  newCore,
  open,
  openList,
  openSessions,
  pointerStep,
  selectSession,
  setCards,
  shownView,
  type PageCore
} from './page-rules';
import { applyList } from './session-view';

const NOW = 1_800_000_000;
const card = (id: string, kind = 'permission', agentLabel = 'Codex') => readCard({ id, kind, agentLabel, title: 'Bash ls?' });
const sessions = (...rows: Record<string, unknown>[]) =>
  applyList(rows.map((r, i) => ({ id: `s${i}`, agent: 'codex', state: 'running', updatedAt: NOW, ...r })), NOW, new Set());

function core(fields: Partial<PageCore> = {}): PageCore {
  return Object.assign(newCore(), fields);
}

const far = { sinceOwnPress: Infinity, textFocused: false };

describe('the shown view', () => {
  it.each([
    ['no card: the base view', {}, 'compact'],
    ['a card shows as an alert', { cards: [card('a')] }, 'alert'],
    ['a question card as a question', { cards: [card('q', 'question')] }, 'question'],
    ['a card set aside leaves the base view', { cards: [card('a')], setAside: true, baseView: 'expanded' as const }, 'expanded'],
    ['the forced view wins', { cards: [card('a')], forcedView: 'plan' as const }, 'plan'],
    ['an unlisted front id falls back to the first card', { cards: [card('q', 'question')], frontId: 'gone' }, 'question']
  ])('%s', (_name, fields, view) => {
    expect(shownView(core(fields))).toBe(view);
  });

  it('a new front card clears the aside; the same front keeps it', () => {
    const c = core({ cards: [card('a')] });
    collapse(c);
    expect(shownView(c)).toBe('compact');
    setCards(c, [card('a'), card('b')]);
    expect(shownView(c)).toBe('compact');
    setCards(c, [card('b')]);
    expect(shownView(c)).toBe('alert');
  });
});

describe('opening and collapsing', () => {
  it('open shows the card, or the list without cards', () => {
    const withCard = core({ cards: [card('a'), card('b')], frontId: 'b', setAside: true, menuOpen: true, forcedView: 'compact' });
    open(withCard);
    expect([withCard.frontId, withCard.setAside, withCard.menuOpen, shownView(withCard)]).toEqual(['b', false, false, 'alert']);
    const stale = core({ cards: [card('a')], frontId: 'gone' });
    open(stale);
    expect(stale.frontId).toBe('a');
    const empty = core();
    open(empty);
    expect(shownView(empty)).toBe('expanded');
  });

  it('open list brings a card back before it opens the list; open sessions sets it aside', () => {
    const c = core({ cards: [card('a')], setAside: true });
    openList(c);
    expect(shownView(c)).toBe('alert');
    openList(c);
    expect([shownView(c), c.baseView]).toEqual(['alert', 'expanded']);
    openSessions(c);
    expect(shownView(c)).toBe('expanded');
  });

  it('collapse names the view it left', () => {
    const c = core({ cards: [card('q', 'question')] });
    expect(collapse(c)).toBe('collapse from=question');
    expect([shownView(c), c.setAside]).toEqual(['compact', true]);
  });
});

describe('pointer steps', () => {
  it.each([
    ['primary opens the compact view', {}, 'primary', far, 'expanded'],
    ['primary 300 ms after the page\u2019s own press does nothing', {}, 'primary', { sinceOwnPress: 300, textFocused: false }, 'compact'],
    ['primary 600 ms after it opens', {}, 'primary', { sinceOwnPress: 600, textFocused: false }, 'expanded'],
    ['primary with a text field focused does nothing', {}, 'primary', { sinceOwnPress: Infinity, textFocused: true }, 'compact'],
    ['primary outside compact does nothing', { baseView: 'expanded' as const }, 'primary', far, 'expanded'],
    ['esc collapses an open view', { baseView: 'expanded' as const }, 'esc', far, 'compact'],
    ['esc closes the menu first', { baseView: 'expanded' as const, menuOpen: true }, 'esc', far, 'expanded'],
    ['outside collapses the list', { baseView: 'expanded' as const }, 'outside', far, 'compact'],
    ['outside leaves a card up', { cards: [card('a')] }, 'outside', far, 'alert']
  ] as const)('%s', (_name, fields, kind, ctx, view) => {
    const c = core(fields as Partial<PageCore>);
    pointerStep(c, kind, ctx);
    expect(shownView(c)).toBe(view);
  });

  it('secondary opens the menu; esc on it keeps the view', () => {
    const c = core();
    pointerStep(c, 'secondary', far);
    expect(c.menuOpen).toBe(true);
    expect(pointerStep(c, 'esc', far)).toBeNull();
    expect([c.menuOpen, shownView(c)]).toEqual([false, 'compact']);
    expect(pointerStep(core({ baseView: 'expanded' }), 'outside', far)).toBe('collapse from=expanded');
  });
});

describe('automatic opening', () => {
  it('a new waiting session opens the list once per name', () => {
    const c = core({ sessions: sessions({}, { agent: 'claude', state: 'waiting' }) });
    autoOpen(c, false);
    expect([c.baseView, c.current, c.lastAutoOpened]).toEqual(['expanded', 1, 'Claude Code']);
    collapse(c);
    autoOpen(c, false);
    expect(c.baseView).toBe('compact');
  });

  it('a question or plan cue opens it once; preview mode and an open view never', () => {
    const cue = { kind: 'question', agent: 'codex', text: 'Which?', options: [], canAnswer: false, jumpTarget: '' };
    const c = core({ sessions: sessions({ state: 'question', cue }) });
    autoOpen(c, true);
    expect(c.baseView).toBe('compact');
    autoOpen(c, false);
    expect(c.baseView).toBe('expanded');
    collapse(c);
    autoOpen(c, false);
    expect(c.baseView).toBe('compact');
    const approval = core({ sessions: sessions({ state: 'running', cue: { ...cue, kind: 'approval' } }) });
    autoOpen(approval, false);
    expect(approval.baseView).toBe('compact');
  });

  it('selecting a waiting session brings its card to the front', () => {
    const c = core({ cards: [card('a', 'permission', 'Claude Code'), card('b', 'permission', 'Codex')], setAside: true, sessions: sessions({ state: 'waiting' }) });
    selectSession(c, 0);
    expect([c.frontId, c.setAside]).toEqual(['b', false]);
    selectSession(c, 5);
    expect(c.current).toBe(0);
  });
});

describe('diagnostic lines', () => {
  const element = (tag: string, classes: string[], label: string | null, parent: unknown = null) => {
    const el: Record<string, unknown> = {
      tagName: tag.toUpperCase(),
      classList: classes,
      getAttribute: (n: string) => (n === 'aria-label' ? label : null),
      closest: () => (['button', 'a'].includes(tag) ? el : parent)
    };
    return el;
  };

  it('describes the closest button by tag, two classes and the label cut to 40', () => {
    expect(describeTarget(element('button', ['pill', 'svelte-1x2y', 'wide', 'third'], 'x'.repeat(50)))).toBe(`button.pill.wide "${'x'.repeat(40)}"`);
    expect(describeTarget(element('span', [], null, element('a', [], null)))).toBe('a');
    expect(describeTarget(element('span', [], null))).toBe('none');
    expect(describeTarget(null)).toBe('none');
  });

  it('writes errors with their class, colons replaced and the rest cut to 200', () => {
    expect(pageErrorLine(new TypeError('a: b'), 'ignored', 3, 9)).toBe('page-error error TypeError a· b line 3 col 9');
    expect(rejectionLine(new RangeError('x:y'))).toBe('page-error rejection RangeError x·y');
    expect(rejectionLine('plain')).toBe('page-error rejection string plain');
    expect(rejectionLine(new Error('m'.repeat(300))).length).toBe('page-error '.length + 200);
  });
});
