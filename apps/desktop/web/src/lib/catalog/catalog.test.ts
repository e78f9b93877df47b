import { describe, expect, it } from 'vitest';
import {
  AGENTS,
  SPECIES,
  UNLOCK_LADDER,
  agentById,
  clipPetName,
  findAgent,
  notYetRows,
  petDisplayName,
  petView,
  speciesLabel,
  speciesLabels,
  supportLabels,
  worksRows,
  type PetRecord
} from './catalog';

describe('pet names', () => {
  it.each([
    ['gus', '   ', 'Gus'],
    ['gus', 'abcdefghijklmnopqrst', 'abcdefghijklmnop'],
    // The clip counts the leading blanks before they are trimmed.
    ['gus', '   abcdefghijklmnop', 'abcdefghijklm'],
    ['nobody', '', 'Clay'],
    ['noir', ' Luna ', 'Luna']
  ])('petDisplayName(%s, %j) is %j', (species, name, shown) => {
    expect(petDisplayName(species, name)).toBe(shown);
  });

  it('counts code points, so 16 emoji stay whole and a 17th goes', () => {
    const sixteen = '🐱'.repeat(16);
    expect(sixteen.length).toBe(32);
    expect(clipPetName(sixteen)).toBe(sixteen);
    expect(clipPetName(sixteen + '🐶')).toBe(sixteen);
  });

  it('labels unknown species as clay', () => {
    expect(speciesLabel('dragon')).toBe('Ginger cat');
    expect(speciesLabels.duo).toBe('Sparrows');
    expect(Object.keys(speciesLabels)).toEqual([...SPECIES]);
  });
});

const fullAccount = {
  bond: { level: 4, stars: 7 },
  pet: { chosenAt: 1741132800 },
  sources: { days: 12, foodKg: 3.5, answers: 40 },
  progress: { daysToNext: 2, nextLevel: 5 },
  unlocks: {
    'hello-wave': { at: 100, enabled: true },
    'sleepy-nap': { at: 200 },
    stretch: { at: 300, enabled: 'yes' },
    'golden-name': { at: 50, enabled: true }
  }
};

function record(account: unknown, extra: Partial<PetRecord> = {}): PetRecord {
  return { chosen: true, species: 'hop', name: 'Nutty', pending: null, note: '', seenAt: 200, account, ...extra };
}

describe('petView', () => {
  it.each([
    [27.9, 20],
    [-3, 0],
    ['5', 0],
    [4.99, 4],
    [Number.NaN, 0],
    [undefined, 0]
  ])('clamps bond stars %j to %j', (stars, shown) => {
    expect(petView(record({ bond: { stars } })).stars).toBe(shown);
  });

  it('marks the first gap in ladder order as soon, and newer unlocks as fresh', () => {
    const view = petView(record(fullAccount));
    const by = Object.fromEntries(view.unlocks.map((u) => [u.id, u]));
    expect(view.unlocks.map((u) => u.id)).toEqual(UNLOCK_LADDER.map((r) => r.id));
    expect(view.unlocks.filter((u) => u.soon).map((u) => u.id)).toEqual(['happy-chirp']);
    expect(by['hello-wave']).toMatchObject({ earned: true, enabled: true, fresh: false, level: 1, label: 'Hello wave' });
    // at equal to seenAt is not fresh; one second later it is.
    expect(by['sleepy-nap']).toMatchObject({ earned: true, enabled: false, fresh: false });
    expect(by.stretch).toMatchObject({ earned: true, enabled: false, fresh: true });
    expect(by['night-light']).toMatchObject({ earned: false, soon: false });
    expect(view.golden).toBe(true);
  });

  it('reads the account fields it knows, in order', () => {
    const view = petView(record(fullAccount));
    expect(Object.keys(view)).toEqual([
      'chosen', 'species', 'name', 'label', 'pending', 'note', 'level', 'stars', 'golden', 'together',
      'days', 'foodKg', 'answers', 'daysToNext', 'nextLevel', 'unlocks'
    ]);
    expect(view).toMatchObject({
      species: 'hop', name: 'Nutty', label: 'Squirrel', level: 4, stars: 7, days: 12, foodKg: 3.5,
      answers: 40, daysToNext: 2, nextLevel: 5
    });
    expect(view.together).toMatch(/Mar (4|5)/);
  });

  it('ignores the account until a pet is chosen', () => {
    const view = petView(record(fullAccount, { chosen: false }));
    expect(view).toMatchObject({ level: null, stars: 0, golden: false, together: '', days: null, nextLevel: null });
    expect(view.unlocks.every((u) => !u.earned && !u.fresh)).toBe(true);
    expect(view.unlocks.map((u) => u.soon)).toEqual([true, false, false, false, false, false, false, false, false, false]);
  });

  it('survives malformed records', () => {
    const view = petView({ species: 42, name: '  ', account: { bond: 'x', unlocks: { 'hello-wave': 'yes' }, sources: [] } });
    expect(view).toMatchObject({ chosen: false, species: 'clay', name: 'Clay', stars: 0 });
    expect(petView(record({ unlocks: { 'hello-wave': 'yes', 'sleepy-nap': null } })).unlocks[0]).toMatchObject({
      earned: false,
      soon: true
    });
    expect(petView(record(null)).level).toBeNull();
  });

  it('marks none soon once all ten are earned', () => {
    const unlocks = Object.fromEntries(UNLOCK_LADDER.map((r) => [r.id, { at: 1 }]));
    expect(petView(record({ unlocks })).unlocks.some((u) => u.soon)).toBe(false);
  });
});

describe('agents', () => {
  it.each([
    ['Claude Code', 'claude'],
    ['claude', 'claude'],
    ['CLAUDE CODE', 'claude'],
    ['VSCode ', 'copilot'],
    ['gemini cli', 'gemini'],
    ['gemini', 'gemini'],
    ['  Factory Droid\t', 'factory'],
    ['kilo-code', undefined],
    ['', undefined],
    [null, undefined]
  ])('findAgent(%j) finds %s', (name, id) => {
    expect(findAgent(name)?.id).toBe(id);
  });

  it('has the 22 rows with their support labels', () => {
    expect(AGENTS).toHaveLength(22);
    expect(new Set(AGENTS.map((a) => a.id)).size).toBe(22);
    expect(agentById('Claude')).toBeUndefined();
    expect(supportLabels[agentById('cursor')!.support]).toBe('Approve from the dorvel');
  });

  const titles = (rows: { title: string }[]) => rows.map((r) => r.title);

  it.each([
    ['cursor', ['Commands', 'File edits'], ['Approving edits', 'Questions']],
    ['claude', ['Commands', 'File edits', 'Questions', 'Plan reviews'], []],
    ['copilot', ['Commands', 'File edits', 'Waiting for you'], []],
    ['codex', ['Commands', 'File edits'], ['Questions']],
    ['amp', ['Status', 'Jump'], ['Approvals']]
  ])('explains %s', (id, works, notYet) => {
    const agent = agentById(id)!;
    expect(titles(worksRows(agent))).toEqual(works);
    expect(titles(notYetRows(agent))).toEqual(notYet);
  });

  it('fills in the display name and picks the live-edit text for Cursor', () => {
    const cursor = agentById('cursor')!;
    expect(worksRows(cursor)[1].text).toBe('See file edits as they happen.');
    expect(notYetRows(cursor)[1].text).toBe("Cursor doesn't pass its questions to other apps yet.");
    expect(notYetRows(agentById('amp')!)[0].text).toBe("Amp doesn't let other apps approve its actions yet.");
    expect(worksRows(agentById('copilot')!)[2].text).toContain('GitHub Copilot');
  });
});
