// Your pet, Wardrobe, Feed link and Feedback over a recording native side.
import { describe, expect, it } from 'vitest';
import { ManualClock } from '../../../tests/unit/manual-clock';
import {
  bondFraction,
  canSend,
  choosePet,
  community,
  copyLink,
  counterHigh,
  counterText,
  equip,
  feedSection,
  feedbackForm,
  petSection,
  quests,
  sendFeedback,
  shareLink,
  shareUrl,
  shownLink,
  wardrobeSection
} from './pet-sections';

function recorder(handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const call = async <T>(cmd: string, args?: Record<string, unknown>): Promise<T> => {
    calls.push([cmd, args]);
    const handler = handlers[cmd];
    if (!handler) throw new Error(`Command ${cmd} not found`);
    return handler(args ?? {}) as T;
  };
  return { calls, call };
}

describe('Your pet', () => {
  it('a name of 20 characters is sent cut to its first 16, counted as characters', async () => {
    const native = recorder({ pet_choose: (a) => ({ chosen: true, species: a.species, name: a.name, note: 'Saved for later.' }) });
    const section = petSection();
    section.renaming = true;
    await choosePet(section, 'noir', '🐱Bartholomew the Great', native.call);
    expect(native.calls).toEqual([['pet_choose', { species: 'noir', name: '🐱Bartholomew the' }]]);
    expect(Array.from('🐱Bartholomew the')).toHaveLength(16);
    expect([section.renaming, section.note, section.view?.name]).toEqual([false, 'Saved for later.', '🐱Bartholomew the']);
  });

  it('a failed choice keeps the form and shows the error as the note', async () => {
    const native = recorder({ pet_choose: () => { throw new Error('Your pet could not be saved on this computer.'); } });
    const section = petSection();
    section.picking = true;
    await choosePet(section, 'pip', 'Pip', native.call);
    expect([section.picking, section.busy, section.note]).toEqual([true, false, 'Your pet could not be saved on this computer.']);
  });

  it.each([
    ['a fraction', { progress: { fraction: 1.7 } }, 1],
    ['days to next', { progress: { daysToNext: 4 } }, 0.6],
    ['many days to next', { progress: { daysToNext: 40 } }, 0.08],
    ['nothing', {}, 0.5]
  ])('the bond bar from %s', (_name, account, fill) => {
    expect(bondFraction({ chosen: true, account })).toBeCloseTo(fill);
  });
});

describe('Wardrobe', () => {
  it('a quest with target 0 counts as 1; progress never passes the target; unknown ids are weekly quests', () => {
    const record = { chosen: true, account: { quests: { items: [{ id: 'share-link', target: 0, progress: 3 }, { id: 'odd', target: 5 }] } } };
    expect(quests(record)).toEqual([
      { id: 'share-link', title: 'Share your feed link', target: 1, progress: 1 },
      { id: 'odd', title: "This week's quests", target: 5, progress: 0 }
    ]);
  });

  it('the community goal is 500 unless the account gives one; the bar stays within 100 %', () => {
    expect(community({ chosen: true, account: { community: { kg: 812.9 } } })).toEqual({ kg: 812, goal: 500, percent: 100 });
    expect(community({ chosen: true, account: { community: { kg: 'lots', goal: 2000 } } })).toEqual({ kg: 0, goal: 2000, percent: 0 });
  });

  it('Take off sends an empty item; without a note the section says Saved.', async () => {
    const native = recorder({ pet_equip: () => ({ chosen: true }) });
    const section = wardrobeSection();
    await equip(section, 'head', '', native.call);
    expect(native.calls).toEqual([['pet_equip', { slot: 'head', itemId: '' }]]);
    expect(section.note).toBe('Saved.');
  });
});

describe('Feed link', () => {
  it('the share address percent-encodes the whole share text, "&", "#" and non-ASCII included', () => {
    expect(shareUrl('https://tam.example/f/ä?x=1&y=2#top')).toBe(
      'https://twitter.com/intent/tweet?text=Feed%20my%20coding%20pet%3A%20https%3A%2F%2Ftam.example%2Ff%2F%C3%A4%3Fx%3D1%26y%3D2%23top'
    );
  });

  it('the link shows without its web scheme', () => {
    expect([shownLink('https://tam.example/f/ab'), shownLink('HTTP://x.y'), shownLink('tam.example/f')]).toEqual(['tam.example/f/ab', 'x.y', 'tam.example/f']);
  });

  it('Share falls back to copying when the page cannot be opened; a copy notes the share quest and shows Copied for 1.6 s', async () => {
    const clock = new ManualClock();
    const native = recorder({ open_url: () => { throw new Error('no browser'); }, pet_note_share: () => null });
    const copied: string[] = [];
    const section = feedSection();
    section.url = 'https://tam.example/f/ab';
    await shareLink(section, async (v) => void copied.push(v), native.call, clock);
    expect(native.calls.map(([c]) => c)).toEqual(['open_url', 'pet_note_share']);
    expect(native.calls[1][1]).toEqual({ via: 'copy' });
    expect([copied, section.copied]).toEqual([['https://tam.example/f/ab'], true]);
    await clock.advance(1600);
    expect(section.copied).toBe(false);
  });

  it('a clipboard failure does nothing', async () => {
    const native = recorder({ pet_note_share: () => null });
    const section = feedSection();
    section.url = 'https://tam.example/f/ab';
    await copyLink(section, async () => { throw new Error('denied'); }, native.call, new ManualClock());
    expect([native.calls, section.copied]).toEqual([[], false]);
  });
});

describe('Feedback', () => {
  it.each([
    ['two characters', ' ab ', false],
    ['three characters', 'abc', true]
  ])('%s can be sent: %s', (_name, said, ok) => {
    const form = feedbackForm();
    form.text = said;
    expect(canSend(form)).toBe(ok);
  });

  it('the counter counts the typed text and lights up above 1900', () => {
    const form = feedbackForm();
    form.text = 'x'.repeat(1900);
    expect([counterText(form), counterHigh(form)]).toEqual(['1900 / 2000', false]);
    form.text += 'y';
    expect([counterText(form), counterHigh(form)]).toEqual(['1901 / 2000', true]);
  });

  it.each([
    ['limit reached', 'Too many messages. Try again later.'],
    ['timed out', "Couldn't send it. Check your connection and try again — your text is still here."]
  ])('an error "%s" keeps the text and says why', async (error, status) => {
    const native = recorder({ feedback_send: () => { throw new Error(error); } });
    const form = feedbackForm();
    form.text = 'The card is too small';
    await sendFeedback(form, '', 'de', native.call);
    expect([form.text, form.status, form.sent]).toEqual(['The card is too small', status, false]);
  });

  it('a sent note carries the trimmed text, no reply without an e-mail address, the language; the text empties', async () => {
    const native = recorder({ feedback_send: () => null });
    const form = feedbackForm();
    form.kind = 'bug';
    form.text = '  Crashes on start \n';
    await sendFeedback(form, '', 'ar', native.call);
    expect(native.calls).toEqual([['feedback_send', { kind: 'bug', text: 'Crashes on start', replyOk: false, lang: 'ar' }]]);
    expect([form.sent, form.text]).toEqual([true, '']);
  });
});
