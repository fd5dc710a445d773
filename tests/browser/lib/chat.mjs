// Steps of the chat screens a browser test takes as a person would: the rows of the list, the
// new-chat sheet, the composer and its "更多" panel.
import { sel } from './harness.mjs';

export const rowOf = (name) => '[data-testid^="ConversationRow-"]:has-text("' + name + '")';
export const label = (text) => '[aria-label="' + text + '"]';
export const inChat = (what) => sel('ChatMessageList') + ' ' + what;
// A text bubble of the open chat that holds `text`.
export const textBubble = (text) => inChat(sel('Bubble-text') + ':has-text("' + text + '")');
// The bubble itself inside that row (the part with the menu), without the row's room beside it.
export const bubbleBody = (text) => textBubble(text) + ' [data-ctx]';
// The context menu that is open on the page.
export const openMenu = '.ctx-menu.open';

// Types `text` into the open chat's composer and sends it.
export async function typeAndSend(page, text) {
  const field = page.locator(sel('Composer') + ' textarea, ' + sel('Composer') + ' input[type="text"]').first();
  await field.fill(text);
  await page.click(sel('Composer') + ' ' + label('发送'));
}

// Picks `action` in the composer's "更多" panel; `timeout` bounds the panel's showing.
export async function openMore(page, action, timeout) {
  await page.click(sel('Composer') + ' ' + label('更多'));
  await page.waitForSelector(sel('MoreActionsPanel'), { timeout });
  await page.click(sel('MoreActionsPanel') + ' ' + label(action));
}

// `name` picked in the open new-chat sheet for a direct chat, which then closes.
export async function pickDirectContact(page, name) {
  await page.waitForSelector(sel('NewChatSheet-direct'));
  await page.click(sel('NewChatSheet-direct') + ' [data-testid^="NewChatContact-"]:has-text("' + name + '")', { timeout: 20000 });
  await page.waitForSelector(sel('NewChatSheet-direct'), { state: 'detached', timeout: 15000 });
}

// A direct chat with `name` started from the empty list's action and opened from its new row.
export async function openDirectFromEmptyList(page, name) {
  await page.waitForSelector(sel('ConversationListScreen'), { timeout: 20000 });
  await page.click(sel('ConversationEmptyAction-direct'), { timeout: 20000 });
  await pickDirectContact(page, name);
  await page.click(rowOf(name), { timeout: 15000 });
  await page.waitForSelector(sel('ChatScreen'));
}

// Counts in the page the chat's clips played to their end and the furthest time one reached,
// which `heardClips` reads back.
export async function listenToClips(page) {
  await page.evaluate(() => {
    const heard = window.__heard = { ended: 0, time: 0 };
    document.addEventListener('ended', (e) => { if (e.target.matches('[data-zuno-audio]')) heard.ended++; }, true);
    document.addEventListener('timeupdate', (e) => {
      if (e.target.matches('[data-zuno-audio]')) heard.time = Math.max(heard.time, e.target.currentTime);
    }, true);
  });
}

export const heardClips = (page) => page.evaluate(() => window.__heard);
