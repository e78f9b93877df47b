import { describe, expect, it } from 'vitest';
import { CUES, PACKS, TEXTS, fileName, playLabel, pressPlay, startingSwitches, switchLabel } from './sounds';

describe('the sounds page data', () => {
  it('lists the four packs in order', () => {
    expect(PACKS.map((p) => [p.id, p.name, p.tag, p.tagColour])).toEqual([
      ['minimal', 'Minimal', 'Default', '#30D158'],
      ['glass', 'Glass', 'Ships as wav', '#AFADA8'],
      ['wood', 'Wood', 'Later', '#8F8D89'],
      ['paws', 'Paws', 'Later', '#FFC46B']
    ]);
  });

  it('starts every switch on but Started', () => {
    expect(startingSwitches()).toEqual({
      'needs-you': true, question: true, done: true, allowed: true, denied: true,
      error: true, started: false, 'usage-limit': true, offline: true
    });
  });

  it('labels a card by its name and file', () => {
    const started = CUES.find((c) => c.file === 'started')!;
    expect([playLabel(started), switchLabel(started), fileName(started)]).toEqual([
      'Play Started', 'Started sound', 'started.wav'
    ]);
  });
});

describe('a press of play', () => {
  const done = CUES.find((c) => c.file === 'done')!;

  it('calls play_minimal with the minimal pack and no volume', async () => {
    const calls: unknown[] = [];
    const statuses: string[] = [];
    const ok = await pressPlay(done, true, async (cmd, args) => void calls.push([cmd, args]), (t) => statuses.push(t));
    expect(ok).toBe(true);
    expect(calls).toEqual([['play_minimal', { name: 'done', pack: 'minimal' }]]);
    expect(statuses).toEqual(['Playing the Minimal file.']);
  });

  it('calls nothing for a cue switched off', async () => {
    const calls: unknown[] = [];
    const statuses: string[] = [];
    const ok = await pressPlay(done, false, async (cmd) => void calls.push(cmd), (t) => statuses.push(t));
    expect(ok).toBe(false);
    expect(calls).toEqual([]);
    expect(statuses).toEqual(['That sound is off on this page. Turn it on to hear the file.']);
  });

  it('shows the error text a failing command answers', async () => {
    const statuses: string[] = [];
    const ok = await pressPlay(done, true, async () => {
      throw new Error("That sound isn't available.");
    }, (t) => statuses.push(t));
    expect(ok).toBe(false);
    expect(statuses).toEqual(['Playing the Minimal file.', "That sound isn't available."]);
    expect(TEXTS.firstStatus).toBe('Press play. Nothing plays by itself.');
  });
});
