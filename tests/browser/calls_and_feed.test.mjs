// The call screens and the short-video feed as a person works them, in Chromium against the
// development server. Alice likes a video by its heart (once: a second press changes nothing),
// closes the comment sheet by a tap beside it, presses the share and music buttons, which open
// nothing, and pages on and back by dragging to find the count where she left it. Then a voice call with Bob: every switch of the grid shows
// what it says, the buttons that promise nothing do nothing, connect steps through the phases,
// the card of a minimised call carries the status and the header button brings the stage back,
// and hanging up leaves the record. Last a video call in the group: the camera switch, the
// invite tile, the group's status line. Each state is looked at with checkPage at every size.
// Usage: node calls_and_feed.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import path from 'node:path';
import { args, checkPage, drag, fail, resizeWindow, runTest, sel, tapUntilShown, until } from './lib/harness.mjs';
import { inChat, openMore, rowOf } from './lib/chat.mjs';
import { asAlice } from './lib/sign_in.mjs';

const [appPath, serverPath, shots] = args('calls_and_feed.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);
const outDir = path.join(shots, 'calls_and_feed');
const step = 60000;

// ---- The feed -------------------------------------------------------------------------------

// The video page on screen: its id, its heart and the two counts.
async function shownVideo(page) {
  const pages = await page.$$eval('[data-testid^="VideoPage-"]', (els) => els
    .filter((e) => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0; })
    .map((e) => {
      const id = e.getAttribute('data-testid').slice('VideoPage-'.length);
      const like = e.querySelector('[data-testid="VideoLike-' + id + '"]');
      const comments = e.querySelector('[data-testid="VideoComments-' + id + '"]');
      return { id, heart: like?.querySelector('[data-symbol]')?.getAttribute('data-symbol'), likes: like?.querySelector('.lt')?.textContent,
               comments: comments?.querySelector('.lt')?.textContent, caption: e.innerText };
    }));
  return pages.length === 1 ? pages[0] : null;
}

// What covers the screen: the open sheets and pages presented over it.
const layers = (page) => page.locator('.layer').count();

async function openComments(page, id) {
  await tapUntilShown(page, sel('VideoComments-' + id), sel('VideoCommentSheet'), 'the comment sheet', step);
}

async function feed(page) {
  await tapUntilShown(page, 'button.tab:has-text("短视频")', '[data-testid^="VideoPage-"]', 'the video tab', step);
  await until(async () => (await shownVideo(page))?.heart, 'one video page on screen', step);
  const first = await shownVideo(page);
  if (first.likes !== '0' || first.heart !== 'heart') fail('the first video starts liked: ' + JSON.stringify(first));

  // The heart likes the video: filled, one more. A second press changes nothing (there is no
  // unlike); the comment sheet it is followed by shows the second press was handled first.
  await page.click(sel('VideoLike-' + first.id));
  await until(async () => (await shownVideo(page))?.heart === 'heart.fill', 'the filled heart', step);
  if ((await shownVideo(page)).likes !== '1') fail('a like counts ' + (await shownVideo(page)).likes + ', not 1');
  await page.click(sel('VideoLike-' + first.id));
  await openComments(page, first.id);
  const again = await shownVideo(page);
  if (again.likes !== '1' || again.heart !== 'heart.fill') fail('a second press on the heart changed it: ' + JSON.stringify(again));
  // The sheet closes by a tap beside it, and opens again from the same page.
  await page.click('.layer .backdrop', { position: { x: 10, y: 10 } });
  await page.waitForSelector(sel('VideoCommentSheet'), { state: 'detached', timeout: step });
  await openComments(page, first.id);
  await page.click('.layer .backdrop', { position: { x: 10, y: 10 } });
  await page.waitForSelector(sel('VideoCommentSheet'), { state: 'detached', timeout: step });
  await checkPage(page, 'a liked video', { screenshots: outDir });

  // Share and music take the press and open nothing: the comment sheet opened after them is the
  // one thing on top of the feed.
  for (const button of ['分享', '音乐']) {
    await page.click(sel('VideoPage-' + first.id) + ' [aria-label="' + button + '"]');
    await openComments(page, first.id);
    if ((await layers(page)) !== 1) fail('the ' + button + ' button opened something: ' + (await layers(page)) + ' layers');
    if ((await shownVideo(page)).id !== first.id) fail('the ' + button + ' button moved the feed');
    await page.click('.layer .backdrop', { position: { x: 10, y: 10 } });
    await page.waitForSelector(sel('VideoCommentSheet'), { state: 'detached', timeout: step });
  }

  // A drag up shows the next video, unliked; a drag down brings back the first, still liked once.
  await drag(page, sel('VideoPage-' + first.id), 0, -500);
  await until(async () => { const v = await shownVideo(page); return v && v.id !== first.id; }, 'the next video', step);
  const second = await shownVideo(page);
  if (second.likes !== '0' || second.heart !== 'heart' || !second.caption.includes('周末去海边看日落'))
    fail('the next video is not the feed\'s second, unliked: ' + JSON.stringify(second));
  await checkPage(page, 'the next video', { screenshots: outDir });
  await drag(page, sel('VideoPage-' + second.id), 0, 500);
  await until(async () => (await shownVideo(page))?.id === first.id, 'the first video again', step);
  const back = await shownVideo(page);
  if (back.likes !== '1' || back.heart !== 'heart.fill') fail('the like did not stay with the first video: ' + JSON.stringify(back));

  // On the smallest phone a drag over a quarter of the page leaves it where it is and one over
  // three fifths turns it: the next page is the second video, not the third.
  const original = page.viewportSize();
  await resizeWindow(page, { width: 320, height: 568 });
  try {
    const { height } = await page.locator(sel('VideoPage-' + first.id)).boundingBox();
    await drag(page, sel('VideoPage-' + first.id), 0, -height / 4);
    await drag(page, sel('VideoPage-' + first.id), 0, -height * 0.6);
    await until(async () => { const v = await shownVideo(page); return v && v.id !== first.id; }, 'the next video on a small phone', step);
    if ((await shownVideo(page)).id !== second.id) fail('the drags on a small phone did not turn exactly one page: ' + JSON.stringify(await shownVideo(page)));
  } finally {
    await resizeWindow(page, original);
  }
}

// ---- The calls ------------------------------------------------------------------------------

// What the call screen shows: texts, the stage on it, the captions and each control of the grid
// with its symbol and whether its circle is filled (an active switch).
const callLook = (page) => page.$eval(sel('CallExperience'), (call) => {
  const q = (id) => call.querySelector('[data-testid="' + id + '"]');
  // The words an element shows, its symbols left out.
  const words = (el) => (el.matches('.t, .lt') ? [el] : [...el.querySelectorAll('.t, .lt')]).map((t) => t.textContent.trim()).join(' ');
  const text = (id) => (q(id) ? words(q(id)) : null);
  const symbol = (el) => el?.querySelector('[data-symbol]')?.getAttribute('data-symbol') ?? null;
  const filled = (el) => { const bg = getComputedStyle(el.querySelector('.bgv .shape')).backgroundColor; return !/,\s*0?\.\d+\)$/.test(bg); };
  const stage = ['VoiceCallStage', 'VideoCallStage', 'MiniCallCard'].filter((id) => q(id));
  return {
    title: call.querySelector('.t').innerText.trim(),
    subtitle: text('CallSubtitle'),
    phase: text('CallPhase'),
    connect: text('CallConnect'),
    stage: stage.join(','),
    stageText: stage.length ? words(q(stage[0])) : '',
    stageSymbol: symbol(q(stage[0])),
    bars: q('CallWaveform')?.children.length ?? 0,
    selfView: q('CallSelfView')?.innerHTML ?? null,
    captions: text('CallCaptions'),
    minimize: { label: q('CallMinimize').getAttribute('aria-label'), symbol: symbol(q('CallMinimize')) },
    people: [...call.querySelectorAll('[data-testid^="CallParticipant-"]')].map(words),
    invite: text('CallInvite'),
    controls: [...call.querySelectorAll('[data-testid^="CallControl-"]')].map((c) =>
      words(c) + ':' + symbol(c) + (filled(c) ? ':on' : '')),
  };
});

// Presses `what` and waits until the screen shows `expected` (the fields given), then checks
// the rest of the screen stayed as `before` had it.
async function pressAndSee(page, what, before, expected, why) {
  await page.click(what, { timeout: step });
  const want = { ...before, ...expected };
  let now;
  await until(async () => { now = await callLook(page); return JSON.stringify(now) === JSON.stringify(want); },
    () => why + ':\n  wanted ' + JSON.stringify(want) + '\n  shown  ' + JSON.stringify(now), step);
  return now;
}

// A press on a control that promises nothing leaves the screen as it was. The mute switch pressed
// twice after it shows that the press was handled before them.
async function pressesNothing(page, what, before, why) {
  await page.click(what, { timeout: step });
  const muted = before.controls.map((c) => c.startsWith('静音:') ? '静音:mic.slash.fill:on' : c);
  await pressAndSee(page, sel('CallControl-静音'), before, { controls: muted }, why + ' (muted)');
  await pressAndSee(page, sel('CallControl-静音'), before, {}, why);
  if ((await layers(page)) !== 1) fail(why + ': something opened over the call');
}

const fixedStatus = '00:28 · 网络良好 · 端到端加密';

async function voiceCall(page) {
  await tapUntilShown(page, 'button.tab:has-text("消息")', rowOf('Bob'), 'the chat list', step);
  await tapUntilShown(page, rowOf('Bob'), sel('Composer'), 'the chat with Bob', step);
  const record = inChat(sel('Bubble-voice') + ':has-text("语音通话")');
  const records = await page.locator(record).count();
  await openMore(page, '语音通话', step);
  await page.waitForSelector(sel('ChatLocalFlow-voiceCall') + ' ' + sel('CallExperience'), { timeout: step });

  let look = await callLook(page);
  const start = {
    title: '语音通话', subtitle: '准备发起呼叫', phase: '待呼叫', connect: '呼叫', stage: 'VoiceCallStage', stageText: 'Bob 待呼叫', bars: 18, captions: null,
    minimize: { label: '最小化通话', symbol: 'rectangle.compress.vertical' }, people: ['Bob'], invite: null, selfView: null,
    controls: ['静音:mic', '免提:speaker.wave.2.fill:on', '字幕:captions.bubble', '转视频:video', '加人:person.badge.plus', '消息:message'],
  };
  for (const [key, value] of Object.entries(start))
    if (JSON.stringify(look[key]) !== JSON.stringify(value)) fail('a new voice call shows ' + key + ' ' + JSON.stringify(look[key]) + ', not ' + JSON.stringify(value));
  await checkPage(page, 'a voice call before calling', { screenshots: outDir });

  // The switches: each press shows the switch flipped, a second one flips it back; captions
  // stay on for what follows.
  const controls = (changes) => look.controls.map((c) => changes[c.split(':')[0]] ?? c);
  for (const [title, on, extra] of [
    ['静音', '静音:mic.slash.fill:on', {}],
    ['免提', '免提:speaker', {}],
    ['字幕', '字幕:captions.bubble:on', { captions: '实时字幕 等待接通后显示实时字幕。' }],
  ]) {
    const before = look;
    const changed = await pressAndSee(page, sel('CallControl-' + title), before, { controls: controls({ [title]: on }), ...extra }, title + ' pressed');
    if (title === '免提') await checkPage(page, 'a voice call muted and on the earpiece', { screenshots: outDir });
    look = title === '字幕' ? changed : await pressAndSee(page, sel('CallControl-' + title), changed, before, title + ' pressed again');
  }
  for (const title of ['转视频', '加人', '消息']) await pressesNothing(page, sel('CallControl-' + title), look, title + ' pressed');

  // Connect steps through the phases and then stays; the caption line follows the connection.
  for (const [phase, subtitle, connect, caption, what] of [
    ['呼叫中', '等待对方接听', '接通', '实时字幕 等待接通后显示实时字幕。', 'a voice call ringing'],
    ['通话中', fixedStatus, '接通', '实时字幕 张三：这个版本我看到了，右上角现在只剩图标。', 'a voice call connected'],
    ['通话中', fixedStatus, '接通', '实时字幕 张三：这个版本我看到了，右上角现在只剩图标。', ''],
  ]) {
    look = await pressAndSee(page, sel('CallConnect'), look, { phase, subtitle, connect, captions: caption, stageText: 'Bob ' + phase }, 'connect to ' + phase);
    if (what) await checkPage(page, what, { screenshots: outDir });
  }

  // Minimised: the card takes the stage's place with the same status, the rest keeps working;
  // a tap on the card does nothing, the header button brings the stage back.
  const stage = look;
  look = await pressAndSee(page, sel('CallMinimize'), stage, {
    stage: 'MiniCallCard', stageText: 'Bob ' + fixedStatus, stageSymbol: 'phone', phase: null, bars: 0,
    minimize: { label: '最小化通话', symbol: 'arrow.up.left.and.arrow.down.right' },
  }, 'the call minimised');
  await checkPage(page, 'a minimised voice call', { screenshots: outDir });
  look = await pressAndSee(page, sel('CallControl-字幕'), look, { captions: null, controls: controls({ 字幕: '字幕:captions.bubble' }) }, 'captions off while minimised');
  await pressesNothing(page, sel('MiniCallCard'), look, 'the mini card tapped');
  await pressAndSee(page, sel('CallMinimize'), look, {
    stage: stage.stage, stageText: stage.stageText, stageSymbol: stage.stageSymbol, phase: stage.phase, bars: 18, minimize: stage.minimize,
  }, 'the stage brought back');

  // Hanging up closes the screen and leaves one record more in the chat.
  await page.click(sel('CallHangUp'));
  await page.waitForSelector(sel('ChatLocalFlow-voiceCall'), { state: 'detached', timeout: step });
  await until(async () => (await page.locator(record).count()) === records + 1, 'the voice call\'s record in the chat', step);
}

async function groupVideoCall(page) {
  await tapUntilShown(page, sel('ChatBackButton'), rowOf('周末爬山'), 'the chat list', step);
  await tapUntilShown(page, rowOf('周末爬山'), sel('Composer'), 'the group chat', step);
  const record = inChat(sel('Bubble-video'));
  const records = await page.locator(record).count();
  await openMore(page, '视频通话', step);
  await page.waitForSelector(sel('ChatLocalFlow-videoCall') + ' ' + sel('CallExperience'), { timeout: step });

  let look = await callLook(page);
  const start = {
    title: '视频通话', subtitle: '准备发起呼叫', phase: '待呼叫', connect: '呼叫', stage: 'VideoCallStage', stageText: '周末爬山 待呼叫 我',
    stageSymbol: 'person.crop.rectangle.fill', captions: null, invite: '邀请',
    controls: ['静音:mic', '免提:speaker.wave.2.fill:on', '字幕:captions.bubble', '关闭画面:video',
               '翻转:arrow.triangle.2.circlepath.camera', '共享:rectangle.on.rectangle'],
  };
  for (const [key, value] of Object.entries(start))
    if (JSON.stringify(look[key]) !== JSON.stringify(value)) fail('a new group video call shows ' + key + ' ' + JSON.stringify(look[key]) + ', not ' + JSON.stringify(value));
  // The strip shows at most five of the group's members (none while this device does not know
  // them: the group was made elsewhere), then the invite tile.
  if (look.people.length > 5 || look.people.some((name) => !['Alice', 'Bob', 'Carol'].includes(name)))
    fail('the strip shows others than five of the group: ' + look.people);
  if (!look.selfView) fail('the video call has no self view');
  await checkPage(page, 'a group video call before calling', { screenshots: outDir });

  // The camera switch turns the stage to its camera-off look; the self view stays as it was.
  const cameraOn = look;
  const cameraOff = cameraOn.controls.map((c) => c.startsWith('关闭画面:') ? '关闭画面:video.slash.fill:on' : c);
  look = await pressAndSee(page, sel('CallControl-关闭画面'), cameraOn,
    { controls: cameraOff, stageText: '摄像头已关闭 待呼叫 我', stageSymbol: 'video.slash.fill' }, 'the camera turned off');
  await checkPage(page, 'a group video call with the camera off', { screenshots: outDir });
  look = await pressAndSee(page, sel('CallControl-关闭画面'), look, cameraOn, 'the camera turned on again');
  for (const what of [sel('CallControl-翻转'), sel('CallControl-共享'), sel('CallInvite')]) await pressesNothing(page, what, look, what + ' pressed');

  look = await pressAndSee(page, sel('CallConnect'), look,
    { phase: '呼叫中', subtitle: '正在邀请群成员', connect: '接通', stageText: '周末爬山 呼叫中 我' }, 'the group called');
  await checkPage(page, 'a group video call inviting', { screenshots: outDir });
  const stage = look;
  look = await pressAndSee(page, sel('CallMinimize'), stage, {
    stage: 'MiniCallCard', stageText: '周末爬山 正在邀请群成员', stageSymbol: 'video', phase: null, selfView: null,
    minimize: { label: '最小化通话', symbol: 'arrow.up.left.and.arrow.down.right' },
  }, 'the video call minimised');
  await checkPage(page, 'a minimised group video call', { screenshots: outDir });
  await pressAndSee(page, sel('CallMinimize'), look, stage, 'the video stage brought back');

  // Hung up while still calling: the record is left all the same.
  await page.click(sel('CallHangUp'));
  await page.waitForSelector(sel('ChatLocalFlow-videoCall'), { state: 'detached', timeout: step });
  await until(async () => (await page.locator(record).count()) === records + 1, 'the video call\'s record in the group', step);
}

runTest(() => asAlice(appPath, serverPath, async (page) => {
  await feed(page);
  await voiceCall(page);
  await groupVideoCall(page);
}, { timeout: step }));
