/*
 * Carries the web page's client script, style sheet and icon inside the program and hands them out
 * as views, along with the path of a font file on the host's machine. In the browser the script
 * checks the server, opens a WebSocket, puts the host's markup and patches into the page, and
 * sends taps, typing, drags and scrolls back as JSON messages. Both directions name elements by
 * their data-k key, and data-a and similar attributes say which events an element hears. The style
 * sheet lays out the same markup and reacts to the classes the script adds and removes, so script,
 * style and the host's markup have to change together.
 */
#include "platform/ui/WebAssets.hpp"

namespace zuno::ui {

namespace {

// The raw string ends at the first )JS followed by a double quote, so the script must not hold
// that sequence. Sent messages are numbered: if a focused field's last input was number 7 and the
// host has reported 6, apply keeps the person's text; at 7 the host's text stands. The counts
// start over with each socket. On pointerup the back swipe and the followed drag listen in the
// capture phase and clear press, so the plain drag report, heard later while bubbling, does not
// repeat the movement. Retry delays run 500, 1000, 2000, then 3000 ms, until a socket opens.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  let ws = null;
  // Every message this connection sent is counted, and the host says how many it had handled
  // when it drew what follows: a field's text typed after that is newer than the host's.
  let sent = 0, seen = 0;
  const typed = new Map();  // field key -> the count of its last input message
  const send = (m) => {
    if (!ws || ws.readyState !== 1) return false;
    ws.send(JSON.stringify(m));
    ++sent;
    return true;
  };
  const keyOf = (el) => { const k = el && el.closest ? el.closest('[data-k]') : null; return k ? k.getAttribute('data-k') : ''; };
  const byKey = (k) => document.querySelector('[data-k="' + CSS.escape(k) + '"]');
  // An element's outermost markup: its modifier wrappers carry no key.
  const topOf = (el) => { while (el.id !== 'app' && el.parentElement && !el.parentElement.hasAttribute('data-k')) el = el.parentElement; return el; };
  // An element's keyed children, each by its outermost markup.
  const keyedChildren = (el) => {
    const have = new Map();
    for (const c of el.querySelectorAll('[data-k]')) {
      const t = topOf(c);
      if (t.parentElement === el) { const k = c.getAttribute('data-k'); if (!have.has(k)) have.set(k, t); }
    }
    return have;
  };
  const frag = (html) => { const t = document.createElement('template'); t.innerHTML = html; return t.content.firstElementChild; };
  // The box an element's markup takes, a component's (drawn as its children alone) too.
  const boxOf = (el) => {
    const t = topOf(el);
    if (getComputedStyle(t).display !== 'contents') return t.getBoundingClientRect();
    const r = document.createRange();
    r.selectNodeContents(t);
    return r.getBoundingClientRect();
  };
  // A row the host no longer draws keeps the height it had: the rows on show stay where they are.
  const keepPlace = (old, n) => {
    if (!old || !n || !n.classList.contains('lazy') || n.style.height) return;
    const h = boxOf(old).height;
    if (h > 0) n.style.height = h + 'px';
  };

  // A sign-in's window is watched, so closing it before the provider answers ends the sign-in;
  // the provider's page gets no handle on this one and no referrer.
  let signInWatch = null;
  function openSignIn(url) {
    clearInterval(signInWatch);
    const w = window.open('', '_blank');
    if (!w) { send({t: 'signinclosed'}); return; }
    w.opener = null;
    w.document.write('<meta name="referrer" content="no-referrer">');
    w.location.replace(url);
    signInWatch = setInterval(() => { if (w.closed) { clearInterval(signInWatch); send({t: 'signinclosed'}); } }, 500);
  }

  // A field the page gives the keyboard to itself (not where a click put the caret) takes it
  // after its text, as a field that becomes first responder does: a field drawn anew while it
  // had no keyboard would otherwise start at its first character, and the keys typed next would
  // go before the text typed earlier.
  function focusAtEnd(f) {
    f.focus();
    try { f.setSelectionRange(f.value.length, f.value.length); } catch (e) {}
  }

  function focusMarked() {
    const a = document.activeElement;
    if (a && a.matches && a.matches('input,textarea')) return;
    const f = document.querySelector('[data-focus="1"]');
    if (f) focusAtEnd(f);
  }

  function apply(ops) {
    const active = document.activeElement;
    const ak = active && active.matches && active.matches('input,textarea') ? keyOf(active) : null;
    const sel = ak ? [active.selectionStart, active.selectionEnd] : null;
    // The person's text stays while the host has not seen their last keystroke in it.
    const own = ak && (typed.get(ak) || 0) > seen ? active.value : null;
    for (const op of ops) {
      const el = byKey(op.k);
      if (!el) continue;
      if (op.op === 'replace') {
        const n = frag(op.html);
        const old = topOf(el);
        keepPlace(old, n);
        if (n) old.replaceWith(n);
      } else if (op.op === 'edit') {
        // Children removed and inserted, the others staying in their order.
        const have = keyedChildren(el);
        const gone = new Map();
        for (const k of op.remove) { const t = have.get(k); if (t) { gone.set(k, t); have.delete(k); } }
        for (const [k, before, html] of op.insert) {
          const t = frag(html);
          if (!t) continue;
          keepPlace(gone.get(k), t);
          el.insertBefore(t, (before && have.get(before)) || null);
          have.set(k, t);
        }
        for (const t of gone.values()) t.remove();
      } else if (op.op === 'children') {
        const have = keyedChildren(el);
        const want = new Set(op.order);
        for (const [k, t] of have) if (!want.has(k)) t.remove();
        for (const k of op.order) {
          let t = have.get(k);
          if (!t) t = frag(op.add[k]);
          if (t) el.appendChild(t);
        }
      }
    }
    if (ak) {
      const n = byKey(ak);
      if (n && n.matches('input,textarea')) {
        const moved = document.activeElement !== n;
        if (own !== null && n.value !== own) n.value = own;
        if (moved) {
          n.focus();
          try { n.setSelectionRange(sel[0], sel[1]); } catch (e) {}
        }
      }
    }
    focusMarked();
  }

  // A field drawn behind or over a tapped view takes the keyboard at once, as a touch on it
  // would: what is typed before the host answers the tap goes into it.
  function fieldUnder(a) {
    const top = topOf(a);
    for (let el = a; el; el = el === top ? null : el.parentElement) {
      const f = el.querySelector(':scope > .bgv [data-a="input"], :scope > .ovl [data-a="input"]');
      if (f) return f;
    }
    return null;
  }

  // Device requests: feature scripts register handlers by name; the host asks one to run and
  // awaits its answer, with bytes uploaded under the page's own address when it allows them.
  const handlers = new Map();
  const running = new Map();
  class WithBytes { constructor(bytes, result) { this.bytes = bytes; this.result = result; } }
  const failure = (e) => {
    const c = String((e && (e.code || e.name)) || 'failed');
    return {ok: false, e: /^[A-Za-z0-9._-]{1,64}$/.test(c) ? c : 'failed', m: String((e && e.message) || '').slice(0, 200)};
  };
  async function onRequest(m) {
    const ac = new AbortController();
    running.set(m.id, ac);
    // "t" first: the host tells answers from events by it.
    const answer = (a) => { running.delete(m.id); if (!ac.signal.aborted) send(Object.assign({t: 'res', id: m.id}, a)); };
    const fn = handlers.get(m.name);
    if (!fn) return answer({ok: false, e: 'unsupported', m: ''});
    try {
      let r = await fn(m.args, {signal: ac.signal, maxUploadBytes: m.up});
      if (r instanceof WithBytes) {
        const body = r.bytes instanceof Blob ? r.bytes : new Blob([r.bytes]);
        if (!m.up || body.size > m.up) throw {code: 'too-large', message: body.size + ' bytes'};
        const res = await fetch('upload/' + m.id, {method: 'POST', body, signal: ac.signal,
          headers: {'Content-Type': 'application/octet-stream'}});
        // Read to its end, empty as it is: an answer left unread counts as a load given up.
        await res.arrayBuffer();
        if (!res.ok) throw {code: res.status === 413 ? 'too-large' : 'upload-failed', message: String(res.status)};
        r = r.result;
      }
      answer({ok: true, v: r === undefined ? null : r});
    } catch (e) {
      answer(failure(e));
    }
  }
  window.zuno = Object.freeze({device: Object.freeze({
    register: (name, fn) => { handlers.set(String(name), fn); },
    // A handler's answer with bytes for the host (Blob, ArrayBuffer or typed array).
    withBytes: (bytes, result) => new WithBytes(bytes, result === undefined ? null : result),
  })});

  // A row a screen scrolled to: only its scroll area moves (scrollIntoView would move the
  // column around it too); a row not drawn yet is found by the place kept for it.
  let scrollPin = null;
  function showRow(m, smooth) {
    const box = byKey(m.k);
    let row = box && m.a ? box.querySelector('[data-anchor="' + CSS.escape(m.a) + '"]') : null;
    if (!row && m.r) row = byKey(m.r);
    if (!box || !row || !box.contains(row)) return;
    const r = row.getBoundingClientRect();
    const into = r.top - box.getBoundingClientRect().top + box.scrollTop;
    const top = m.p === 'start' ? into : m.p === 'end' ? into + r.height - box.clientHeight : into + r.height / 2 - box.clientHeight / 2;
    box.scrollTo({top: Math.max(0, top), behavior: smooth ? 'smooth' : 'auto'});
  }
  function keepPinnedRow() {
    if (scrollPin && Date.now() < scrollPin.until) showRow(scrollPin.m, false);
    else scrollPin = null;
  }
  for (const type of ['wheel', 'pointerdown', 'keydown', 'touchstart'])
    document.addEventListener(type, () => { scrollPin = null; }, {capture: true, passive: true});

  // While the app is away the page says so, and tries again, less often the longer it is away;
  // the app's own page comes back by itself when it is there again. A server at the page's port
  // that does not know the secret is another program: the page says so and never sends it there.
  let retryIn = 500, goneTimer = 0, portTaken = false;
  function showGone() {
    let n = document.getElementById('zuno-gone');
    if (!n) {
      n = document.createElement('div');
      n.id = 'zuno-gone';
      n.setAttribute('role', 'alert');
      const card = document.createElement('div');
      card.append(document.createElement('strong'), document.createElement('span'));
      n.append(card);
      document.body.append(n);
    }
    n.querySelector('strong').textContent = portTaken ? '此地址已被其他程序占用' : 'Zunora 已停止运行';
    n.querySelector('span').textContent = portTaken ? '请打开 Zunora 启动时显示的新地址。' : '再次启动后，此页会自动恢复。';
    const app = document.getElementById('app');
    if (app) app.inert = true;
  }
  function hideGone() {
    clearTimeout(goneTimer);
    goneTimer = 0;
    const n = document.getElementById('zuno-gone');
    if (n) n.remove();
    const app = document.getElementById('app');
    if (app) app.inert = false;
  }

  // The secret of the page's address, which it sends only to a server that has just shown it
  // knows it: the server answers a fresh nonce with its HMAC under a key derived from the secret.
  const secret = location.pathname.split('/')[1] || '';
  const utf8 = new TextEncoder();
  let proofKey = null;
  async function serverKnowsSecret() {
    if (!proofKey) {
      const base = await crypto.subtle.importKey('raw', utf8.encode(secret), 'HKDF', false, ['deriveKey']);
      proofKey = await crypto.subtle.deriveKey({name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: utf8.encode('zunora page proof')},
        base, {name: 'HMAC', hash: 'SHA-256', length: 256}, false, ['verify']);
    }
    const nonce = Array.from(crypto.getRandomValues(new Uint8Array(32)), (b) => b.toString(16).padStart(2, '0')).join('');
    const res = await fetch('/proof?n=' + nonce, {cache: 'no-store', credentials: 'omit', redirect: 'error', referrerPolicy: 'no-referrer'});
    const answer = res.ok ? await res.text() : '';
    if (!/^[0-9a-f]{64}$/.test(answer)) return false;
    const mac = new Uint8Array(answer.match(/../g).map((h) => parseInt(h, 16)));
    return crypto.subtle.verify('HMAC', proofKey, mac, utf8.encode(nonce));
  }

  function tryAgain() {
    // A moment's drop is no news; an app away for longer is.
    if (!goneTimer && !document.getElementById('zuno-gone')) goneTimer = setTimeout(showGone, 1500);
    setTimeout(connect, retryIn);
    retryIn = Math.min(retryIn * 2, 3000);
  }

  function connect() {
    serverKnowsSecret().then((known) => {
      if (known) { portTaken = false; openSocket(); return; }
      portTaken = true;
      showGone();
      tryAgain();
    }, () => tryAgain());
  }

  function openSocket() {
    // The socket lives beside the page, under the same secret path.
    const u = new URL('ws', location.href);
    u.protocol = u.protocol === 'https:' ? 'wss:' : 'ws:';
    u.search = ''; u.hash = '';
    ws = new WebSocket(u.href);
    ws.onopen = () => { retryIn = 500; hideGone(); sizeSent = ''; sendViewport(); };
    sent = 0; seen = 0; typed.clear();
    ws.onmessage = (ev) => {
      let m; try { m = JSON.parse(ev.data); } catch (e) { return; }
      if (m.t === 'seen') {
        seen = Number(m.n) || 0;
      } else if (m.t === 'full') {
        // Another run of the app (this socket was opened only after its server proved it knows
        // the secret): its page, scripts and frames are its own.
        if (m.i && m.i !== document.body.getAttribute('data-instance')) { location.reload(); return; }
        const n = frag(m.html);
        const old = document.getElementById('app');
        if (n && old) old.replaceWith(n);
        document.body.setAttribute('data-ready', String(m.seq || 1));
        focusMarked();
        keepPinnedRow();
      } else if (m.t === 'patch') {
        apply(m.ops);
        document.body.setAttribute('data-ready', String(m.seq || 1));
        keepPinnedRow();
      } else if (m.t === 'scroll') {
        // A screen asked to see a row.
        showRow(m, m.s);
        // Rows drawn in its place as it comes into view measure otherwise than their places
        // did: the row is shown again after each redraw for a while, unless the person scrolls.
        scrollPin = {m, until: Date.now() + 3000};
      } else if (m.t === 'req') {
        onRequest(m);
      } else if (m.t === 'cancel') {
        const ac = running.get(m.id);
        if (ac) { running.delete(m.id); ac.abort(); }
      } else if (m.t === 'open' && /^(https?:|mailto:|tel:)/i.test(m.url)) {
        window.open(m.url, '_blank', 'noopener,noreferrer');
      } else if (m.t === 'signin' && /^https?:/i.test(m.url)) {
        openSignIn(m.url);
      }
    };
    ws.onclose = () => {
      // The host gave up on what it asked this connection.
      for (const ac of running.values()) ac.abort();
      running.clear();
      tryAgain();
    };
  }

  // A press that moved is a drag: the click the browser fires after it is no tap.
  let dragged = false;
  const noteDragged = () => { dragged = true; setTimeout(() => { dragged = false; }, 0); };
  // A press held into a long press is no tap: the pointer click of its release (a finger's may
  // come a while after) is dropped, and so is a double click it would begin.
  let afterHold = false, holdClickDropped = false;
  // The element a press began on, by its key and its place under the element carrying it (a
  // tab carries none of its own): a redraw may replace it before the release.
  let pressed = null;
  const placeIn = (a) => {
    const at = [];
    for (let el = a; !el.hasAttribute('data-k') && el.parentElement; el = el.parentElement)
      at.unshift(Array.prototype.indexOf.call(el.parentElement.children, el));
    return at;
  };
  document.addEventListener('pointerdown', (e) => {
    const a = e.isPrimary && e.button === 0 && e.target.closest ? e.target.closest('[data-a]') : null;
    afterHold = false;
    pressed = a && !a.closest('[data-press]') ? {a, k: keyOf(a), at: placeIn(a), id: e.pointerId, x: e.clientX, y: e.clientY} : null;
  }, true);
  document.addEventListener('click', (e) => {
    if (e.detail === 1) holdClickDropped = false;
    if (afterHold && e.detail > 0) {
      afterHold = false;
      holdClickDropped = true;
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    if (dragged) {
      dragged = false;
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    // The click of a press settled at its release (a keyboard's click has no detail).
    if (pressed && pressed.settled && e.detail > 0) {
      pressed = null;
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    const a = e.target.closest('[data-a]');
    for (const m of document.querySelectorAll('.ctx-menu.open')) if (!m.contains(e.target)) m.classList.remove('open');
    if (!a) return;
    const kind = a.getAttribute('data-a');
    if (kind === 'tap') {
      if (a.tagName === 'A') return;
      e.preventDefault();
      const f = fieldUnder(a);
      if (f && !f.disabled && document.activeElement !== f) focusAtEnd(f);
      send({t: 'tap', k: keyOf(a)});
      const menu = a.closest('details.menu');
      if (menu && a !== menu) menu.removeAttribute('open');
      const ctx = a.closest('.ctx-menu.open');
      if (ctx) ctx.classList.remove('open');
      for (const r of document.querySelectorAll('.swipe-row.open-lead,.swipe-row.open-trail')) r.classList.remove('open-lead', 'open-trail');
    } else if (kind === 'choose' && a.tagName === 'BUTTON') {
      // A segment of a picker drawn as segments.
      e.preventDefault();
      if (a.getAttribute('aria-checked') !== 'true') send({t: 'choose', k: keyOf(a), v: a.getAttribute('data-v') || ''});
    } else if (kind === 'back') {
      send({t: 'back'});
    } else if (kind === 'dismiss') {
      send({t: 'dismiss'});
    } else if (kind === 'alert') {
      send({t: 'alert', k: keyOf(a)});
    } else if (kind === 'tab') {
      send({t: 'tab', k: keyOf(a), i: Number(a.getAttribute('data-i'))});
    }
  });
  // A double tap says where it landed in the element that hears it: a zoom keeps that spot.
  document.addEventListener('dblclick', (e) => {
    if (holdClickDropped) {
      holdClickDropped = false;
      return;
    }
    const a = e.target.closest('[data-a="tap"]');
    if (!a) return;
    const r = a.getBoundingClientRect();
    send({t: 'tap', k: keyOf(a), n: 2, x: e.clientX - r.left, y: e.clientY - r.top});
  });
  document.addEventListener('input', (e) => {
    const t = e.target;
    if (t.getAttribute && t.getAttribute('data-a') === 'input') {
      const k = keyOf(t);
      if (send({t: 'input', k, v: t.value})) typed.set(k, sent);
    }
  });
  document.addEventListener('change', (e) => {
    const t = e.target;
    const a = t.getAttribute && t.getAttribute('data-a');
    if (a === 'toggle') send({t: 'toggle', k: keyOf(t), v: t.checked});
    else if (a === 'choose') send({t: 'choose', k: keyOf(t), v: t.value});
  });
  document.addEventListener('keydown', (e) => {
    const t = e.target;
    if (e.key === 'Enter' && t.matches && t.matches('input[data-a="input"]')) { e.preventDefault(); send({t: 'submit', k: keyOf(t)}); }
    if (e.key === 'Escape') send({t: 'dismiss'});
  });
  // The page's form only gives its password fields an owner: it never goes anywhere.
  document.addEventListener('submit', (e) => e.preventDefault(), true);
  // A context menu opens on a right click anywhere on what it is attached to, or on a hold there
  // (below). It opens whole in the room it can be seen in (the window, less what each area
  // around it cuts off: the list it scrolls in ends above the composer), beside what it belongs
  // to: below where it fits, else above, at that one's leading or trailing edge, as it lies.
  const placeMenu = (r, m) => {
    m.style.top = '0px';
    m.style.left = '0px';
    const at = m.getBoundingClientRect(), own = r.getBoundingClientRect();
    let room = {top: 0, left: 0, bottom: innerHeight, right: innerWidth};
    for (let a = r.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      const cs = getComputedStyle(a);
      if (cs.overflowX === 'visible' && cs.overflowY === 'visible') continue;
      const b = a.getBoundingClientRect();
      room = {top: Math.max(room.top, b.top), left: Math.max(room.left, b.left),
        bottom: Math.min(room.bottom, b.bottom), right: Math.min(room.right, b.right)};
    }
    const gap = 4;
    let top = own.bottom + gap;
    if (top + at.height > room.bottom) top = own.top - gap - at.height;
    if (top < room.top) top = Math.min(Math.max(room.top, own.top), room.bottom - at.height);
    top = Math.max(room.top, top);
    const trailing = own.left + own.width / 2 > (room.left + room.right) / 2;
    let left = trailing ? own.right - at.width : own.left;
    left = Math.max(room.left, Math.min(left, room.right - at.width));
    m.style.top = (top - at.top) + 'px';
    m.style.left = (left - at.left) + 'px';
  };
  const openMenuOf = (r) => {
    const m = r.querySelector(':scope > .ctx-menu');
    if (!m) return;
    m.classList.add('open');
    placeMenu(r, m);
  };
  document.addEventListener('contextmenu', (e) => {
    const r = e.target.closest('[data-ctx]');
    if (!r) return;
    e.preventDefault();
    openMenuOf(r);
  });
  // A gesture that starts on touch (a hold to talk): every movement goes to the host as it
  // happens, at most one per frame, the last one before the end.
  let live = null;
  const liveMove = () => {
    if (!live || !live.pending) return;
    live.pending = false;
    send({t: 'dragchange', k: live.k, sx: live.sx, sy: live.sy, dx: live.dx, dy: live.dy});
  };
  document.addEventListener('pointerdown', (e) => {
    const el = e.target.closest('[data-press]');
    if (!el || live) return;
    e.preventDefault();
    const rect = el.getBoundingClientRect();
    live = {k: keyOf(el), id: e.pointerId, x: e.clientX, y: e.clientY, sx: e.clientX - rect.left, sy: e.clientY - rect.top,
            dx: 0, dy: 0, pending: true};
    try { el.setPointerCapture(e.pointerId); } catch (err) {}
    liveMove();
  });
  document.addEventListener('pointermove', (e) => {
    if (!live || e.pointerId !== live.id) return;
    live.dx = e.clientX - live.x;
    live.dy = e.clientY - live.y;
    if (!live.pending) { live.pending = true; requestAnimationFrame(liveMove); }
  });
  const liveEnd = (e) => {
    if (!live || e.pointerId !== live.id) return;
    liveMove();
    send({t: 'dragend', k: live.k, sx: live.sx, sy: live.sy, dx: live.dx, dy: live.dy});
    live = null;
  };
  document.addEventListener('pointerup', liveEnd);
  document.addEventListener('pointercancel', liveEnd);

  // Drag and drop: the host hears the start, each target the drag enters and the drop; the
  // payload stays with the host, the page names only elements.
  let dragFrom = null, dragOver = null;
  const dropTarget = (e) => (dragFrom && e.target.closest ? e.target.closest('[data-drop]') : null);
  document.addEventListener('dragstart', (e) => {
    const el = e.target.closest && e.target.closest('[data-drag]');
    if (!el) return;
    dragFrom = keyOf(el);
    dragOver = null;
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', '');
    send({t: 'dragstart', k: dragFrom});
  });
  document.addEventListener('dragenter', (e) => {
    const el = dropTarget(e);
    if (!el) return;
    e.preventDefault();
    const k = keyOf(el);
    if (k !== dragOver) { dragOver = k; send({t: 'dropenter', k}); }
  });
  document.addEventListener('dragover', (e) => { if (dropTarget(e)) e.preventDefault(); });
  document.addEventListener('drop', (e) => {
    const el = dropTarget(e);
    if (!el) return;
    e.preventDefault();
    send({t: 'drop', k: keyOf(el)});
  });
  document.addEventListener('dragend', () => { dragFrom = null; dragOver = null; });

  // A long press fires after its element's hold time (600 ms unless it names a shorter one);
  // the host hears when the finger that held lifts, and nothing taps. A hold of half a second
  // on an element with a context menu (and no long press of its own nearer the finger) opens
  // the menu, as a phone does; its release taps nothing either.
  let press = null, held = null;
  document.addEventListener('pointerdown', (e) => {
    const el = e.target.closest('[data-k]');
    if (!el || e.target.closest('[data-press]')) return;
    press = {el, x: e.clientX, y: e.clientY, t: Date.now()};
    const lp = e.target.closest('.ctx-menu') ? null : e.target.closest('[data-long],[data-ctx]');
    if (lp && !lp.hasAttribute('data-long')) {
      if (e.button === 0) press.timer = setTimeout(() => { openMenuOf(lp); afterHold = true; press = null; }, 500);
      return;
    }
    const ms = lp && Number(lp.getAttribute('data-long')) >= 100 ? Number(lp.getAttribute('data-long')) : 600;
    if (lp) press.timer = setTimeout(() => { send({t: 'longpress', k: keyOf(lp), s: ms / 1000}); held = keyOf(lp); afterHold = true; press = null; }, ms);
  });
  // A finger that moves away before the hold is over is a drag, not a long press.
  document.addEventListener('pointermove', (e) => {
    if (press && press.timer && Math.hypot(e.clientX - press.x, e.clientY - press.y) >= 10) { clearTimeout(press.timer); press.timer = null; }
  });
  const letGo = () => { if (held) { send({t: 'longpressend', k: held}); held = null; } };
  document.addEventListener('pointercancel', letGo);
  // The back swipe: from the leading edge of the app's column, rightwards and clearly more
  // sideways than up or down; the host pops where the screen allows it. Heard before the drag
  // of whatever lies under the finger, which then hears nothing.
  let edge = null;
  document.addEventListener('pointerdown', (e) => {
    const col = document.getElementById('app');
    const left = col ? col.getBoundingClientRect().left : 0;
    const x = e.clientX - left;
    edge = e.button === 0 && x >= 0 && x <= 36 && !e.target.closest('[data-press],[data-follow]') ? {id: e.pointerId, x: e.clientX, y: e.clientY} : null;
  });
  document.addEventListener('pointerup', (e) => {
    if (!edge || e.pointerId !== edge.id) return;
    const dx = e.clientX - edge.x, dy = e.clientY - edge.y;
    edge = null;
    if (dx < 72 || dx <= 1.2 * Math.abs(dy)) return;
    if (press) clearTimeout(press.timer);
    press = null;
    noteDragged();
    send({t: 'swipeback'});
  }, true);
  // A drag its element follows (a pager's page): past 10 px every movement goes to the host,
  // at most one per frame, then the end. Without pointer capture, so the controls drawn over
  // the element still get their clicks.
  let follow = null;
  const followMove = () => {
    if (!follow || !follow.pending) return;
    follow.pending = false;
    send({t: 'dragchange', k: follow.k, sx: follow.sx, sy: follow.sy, dx: follow.dx, dy: follow.dy});
  };
  document.addEventListener('pointerdown', (e) => {
    const el = e.button === 0 && !follow && e.target.closest('[data-follow]');
    if (!el || e.target.closest('[data-press]')) return;
    const r = el.getBoundingClientRect();
    follow = {k: keyOf(el), id: e.pointerId, x: e.clientX, y: e.clientY, sx: e.clientX - r.left, sy: e.clientY - r.top,
              dx: 0, dy: 0, moving: false, pending: false};
  });
  document.addEventListener('pointermove', (e) => {
    if (!follow || e.pointerId !== follow.id || fingerEl) return;
    follow.dx = e.clientX - follow.x;
    follow.dy = e.clientY - follow.y;
    if (!follow.moving && Math.hypot(follow.dx, follow.dy) < 10) return;
    follow.moving = true;
    if (press && press.timer) { clearTimeout(press.timer); press.timer = null; }
    if (!follow.pending) { follow.pending = true; requestAnimationFrame(followMove); }
  });
  const followEnd = (e) => {
    if (!follow || e.pointerId !== follow.id) return;
    if (follow.moving) {
      // The whole drag went to the element: the press below reports nothing more.
      if (press) clearTimeout(press.timer);
      press = null;
      noteDragged();
      followMove();
      send({t: 'dragend', k: follow.k, sx: follow.sx, sy: follow.sy, dx: follow.dx, dy: follow.dy});
    }
    follow = null;
  };
  // A picture under the finger would start the browser's own drag of it, cancelling the pointer.
  document.addEventListener('dragstart', (e) => { if (follow) e.preventDefault(); }, true);
  document.addEventListener('pointerup', followEnd, true);
  document.addEventListener('pointercancel', followEnd, true);
  document.addEventListener('pointerup', (e) => {
    letGo();
    if (!press) return;
    clearTimeout(press.timer);
    const dx = e.clientX - press.x, dy = e.clientY - press.y;
    if (Math.hypot(dx, dy) >= 10) {
      noteDragged();
      const r = press.el.closest('.swipe-row');
      if (r && Math.abs(dx) > 60 && Math.abs(dx) > Math.abs(dy)) r.classList.add(dx > 0 ? 'open-lead' : 'open-trail');
      const rect = press.el.getBoundingClientRect();
      send({t: 'drag', k: keyOf(press.el), sx: press.x - rect.left, sy: press.y - rect.top, dx, dy});
    }
    press = null;
  });
  // A mouse's click is not fired when the pressed element left the page before the release
  // (a redraw replaced it), and a touch's lands on whatever is under the finger now: a release
  // that did not drag, on the element now drawn under the same key and place, is its tap, and
  // no other element hears it.
  document.addEventListener('pointerup', (e) => {
    const p = pressed;
    if (!p || p.settled || p.id !== e.pointerId || p.a.isConnected || dragged || afterHold || Math.hypot(e.clientX - p.x, e.clientY - p.y) >= 10) return;
    p.settled = true;
    let n = byKey(p.k);
    for (const i of p.at) n = n && n.children[i];
    const hit = document.elementFromPoint(e.clientX, e.clientY);
    if (!n || n.getAttribute('data-a') !== p.a.getAttribute('data-a') || !hit || !n.contains(hit)) return;
    n.click();
  });
  // A pinch over an element that zooms: the wheel (a trackpad's pinch arrives as a wheel with
  // Ctrl held) or two fingers. The host hears the magnification since the pinch began, at most
  // once per frame, then the end: the wheel's after a pause, the fingers' when one lifts.
  let pinch = null, wheelTimer = null, fingerEl = null, fingerStart = 0;
  const fingers = new Map();
  const pinchSend = () => {
    if (!pinch || !pinch.pending) return;
    pinch.pending = false;
    send({t: 'magnify', k: pinch.k, s: pinch.s});
  };
  const pinchTo = (el, s) => {
    const k = keyOf(el);
    if (!pinch || pinch.k !== k) pinch = {k, s: 1, pending: false};
    pinch.s = Math.min(50, Math.max(0.02, s));
    if (!pinch.pending) { pinch.pending = true; requestAnimationFrame(pinchSend); }
  };
  const pinchEnd = () => {
    if (!pinch) return;
    pinchSend();
    send({t: 'magnifyend', k: pinch.k, s: pinch.s});
    pinch = null;
  };
  document.addEventListener('wheel', (e) => {
    const el = e.target.closest && e.target.closest('[data-pinch]');
    if (!el) return;
    e.preventDefault();
    const from = pinch && pinch.k === keyOf(el) ? pinch.s : 1;
    pinchTo(el, from * Math.exp(-e.deltaY * (e.ctrlKey ? 0.01 : 0.002)));
    clearTimeout(wheelTimer);
    wheelTimer = setTimeout(pinchEnd, 250);
  }, {passive: false});
  const spread = () => { const [a, b] = [...fingers.values()]; return Math.hypot(a.x - b.x, a.y - b.y); };
  document.addEventListener('pointerdown', (e) => {
    const el = e.pointerType === 'touch' && e.target.closest && e.target.closest('[data-pinch]');
    if (!el) return;
    fingers.set(e.pointerId, {x: e.clientX, y: e.clientY});
    if (fingers.size === 2) { fingerEl = el; fingerStart = spread(); press = null; }
  });
  document.addEventListener('pointermove', (e) => {
    if (!fingers.has(e.pointerId)) return;
    fingers.set(e.pointerId, {x: e.clientX, y: e.clientY});
    if (fingers.size === 2 && fingerEl && fingerStart > 0) pinchTo(fingerEl, spread() / fingerStart);
  });
  const fingerUp = (e) => {
    if (!fingers.delete(e.pointerId)) return;
    if (fingerEl && fingers.size < 2) { fingerEl = null; press = null; pinchEnd(); }
  };
  document.addEventListener('pointerup', fingerUp);
  document.addEventListener('pointercancel', fingerUp);
  document.addEventListener('wheel', (e) => {
    const r = e.target.closest('[data-refresh]');
    if (r && e.deltaY < -40 && r.scrollTop <= 0) send({t: 'refresh', k: r.getAttribute('data-k')});
    // A mouse has no pull: a wheel up at the top of an area that hears drags stands in for one.
    const p = e.target.closest('[data-pull]');
    if (p && !e.ctrlKey && e.deltaY < -40 && p.scrollTop <= 0)
      send({t: 'drag', k: keyOf(p), sx: 0, sy: 0, dx: 0, dy: Math.min(-e.deltaY, 1000)});
  }, {passive: true});
  // The row at a scroll view's top edge and how far into it the edge lies: the page's rows
  // measure otherwise than the host's model of them, so the host places its viewport by row.
  const topRow = (s) => {
    const top = s.getBoundingClientRect().top;
    for (const el of s.querySelectorAll('[data-row]')) {
      if (el.closest('[data-scroll]') !== s) continue;
      const r = boxOf(el);
      if (r.bottom > top) return {r: keyOf(el), f: r.height > 0 ? Math.min(1, Math.max(0, (top - r.top) / r.height)) : 0};
    }
    return {};
  };
  let scrollTimer = null;
  document.addEventListener('scroll', (e) => {
    const s = e.target;
    if (!s.getAttribute || !s.hasAttribute('data-scroll')) return;
    clearTimeout(scrollTimer);
    scrollTimer = setTimeout(() => send(Object.assign({t: 'scroll', k: s.getAttribute('data-k'), y: s.scrollTop}, topRow(s))), 60);
  }, true);
  // The host lays out full-window views (a photo's pages) by the size of the app's column, or
  // by the window's while a cover that takes the whole window is shown; a redraw that brings or
  // takes such a cover has the size measured again.
  let sizeSent = '';
  const sendViewport = () => {
    const col = document.querySelector('.layer.window') || document.querySelector('.phone') || document.body;
    const r = col.getBoundingClientRect();
    const w = Math.round(r.width), h = Math.round(r.height);
    if (w > 0 && h > 0 && w + 'x' + h !== sizeSent && send({t: 'viewport', w, h})) sizeSent = w + 'x' + h;
  };
  let resizeFrame = 0;
  const viewportSoon = () => { cancelAnimationFrame(resizeFrame); resizeFrame = requestAnimationFrame(sendViewport); };
  window.addEventListener('resize', viewportSoon);
  let windowCover = false;
  new MutationObserver(() => {
    const now = !!document.querySelector('.layer.window');
    if (now !== windowCover) { windowCover = now; viewportSoon(); }
  }).observe(document.body, {childList: true, subtree: true});
  connect();
})();
)JS";

// Many selectors are shared with the script: it toggles open on .ctx-menu and open-lead or
// open-trail on .swipe-row, and looks up .phone, .layer.window, .lazy, .bgv and .ovl, so a renamed
// class must be renamed there too. The 60px of .lazy is only a default, since keepPlace sets an
// inline height that wins over it. The switch's numbers depend on each other: a 27px knob at 2px,
// moved by 20px, ends at 49px and leaves the same 2px in the 51px track. Change one and the knob
// sits off its edge.
constexpr std::string_view kStyle = R"CSS(
@font-face{font-family:"Zuno Symbols";src:url(symbols.woff2) format("woff2");font-display:block}
/* Emoji in colour wherever they stand, before any font that has a one-colour outline of them. */
@font-face{font-family:"Zuno Emoji";src:local("Noto Color Emoji");unicode-range:U+200D,U+20E3,U+231A-231B,U+23E9-23F3,U+23F8-23FA,U+2600-27BF,U+2934-2935,U+2B05-2B07,U+2B1B-2B1C,U+2B50,U+2B55,U+3030,U+303D,U+3297,U+3299,U+FE0F,U+1F000-1FAFF}
*{box-sizing:border-box}
html,body{margin:0;height:100%;background:#d8dbe0}
body{display:flex;justify-content:center;font-family:"Zuno Emoji",system-ui,"Noto Sans CJK SC","Noto Sans CJK",sans-serif;font-size:17px;color:#111}
/* The app is a column as tall as the window, as wide as a phone or the window when narrower. */
.phone{width:min(100%,480px);height:100%;background:#fff;position:relative;overflow:hidden;border-radius:0;box-shadow:0 0 24px rgba(0,0,0,.08)}
.app{width:100%;height:100%;display:flex;flex-direction:column;position:relative;overflow:hidden}
.v{display:flex;flex-direction:column;align-items:center;gap:8px;min-width:0}
.h{display:flex;flex-direction:row;align-items:center;gap:8px;min-width:0}
/* A row gives what has a width of its own that width, and a stack of words that never wrap or
   cut (a time, a count) the width they take: what wraps or cuts its text makes the room. */
:is(.h,.h>.grp)>:is([style^="width:"],[style*=";width:"]){flex-shrink:0}
:is(.h,.h>.grp)>:is(.v,.h,.z):not(:has(.t:not(.tn),.bt:not(.tn),.lt,.field,.img,.scroll,.list,.piece,.grid)){min-width:auto}
.z{display:grid;place-items:center}.z>*{grid-area:1/1}
.app>.z{flex:1 1 auto;min-height:0}.z>.nav,.z>.tabs,.z>.z:has(>.nav,>.tabs){align-self:stretch;justify-self:stretch;min-height:0}
.grp{display:contents}
[data-pinch]{touch-action:none}
.sp{flex:1 1 0;min-width:0;min-height:0}
.dv{height:1px;align-self:stretch;background:rgba(60,60,67,.29)}
.scroll{overflow:auto;flex:1 1 auto;min-height:0;align-self:stretch}
.scroll.sh{overflow-x:auto;overflow-y:hidden}
.list{display:flex;flex-direction:column;overflow:auto;flex:1 1 auto;align-self:stretch;background:var(--list-bg,transparent)}
.list>*:not(.nosep){border-bottom:1px solid rgba(60,60,67,.12)}
.sec>*:not(.sech,.secf,.nosep,.grp){border-bottom:1px solid rgba(60,60,67,.12)}.sec>.grp>*:not(.nosep){border-bottom:1px solid rgba(60,60,67,.12)}
/* A list's rows keep off its edges as the platform insets them, besides their own padding (the
   row's background reaches under the inset); a row given its own insets keeps just those. */
:is(.list,.list>.grp,.list>.sec,.list>.grp>.sec,.list>.sec>.grp,.list>.grp>.sec>.grp)>:not(.sec,.grp,.sech,.secf,.lazy,.ri){border-left:16px solid transparent;border-right:16px solid transparent;padding-top:6px;padding-bottom:6px;min-height:44px;justify-content:center}
/* A row laid out along the line starts at the row's leading edge; a column row is centred in its height. */
:is(.list,.list>.grp,.list>.sec,.list>.grp>.sec,.list>.sec>.grp,.list>.grp>.sec>.grp)>:is(.h,.lbl,.btn):not(.sec,.grp,.sech,.secf,.lazy,.ri){justify-content:flex-start}
/* A switch standing as a row keeps its label at the row's start and itself at its end. */
:is(.list,.list>.grp,.list>.sec,.list>.grp>.sec,.list>.sec>.grp,.list>.grp>.sec>.grp)>:is(.tg,.picker.dd){justify-content:space-between}
/* A field standing as a row keeps off the edges by a margin: its grey would reach under a border. */
:is(.list,.list>.grp,.list>.sec,.list>.grp>.sec,.list>.sec>.grp,.list>.grp>.sec>.grp)>.field:not(.plain){border:1px solid rgba(60,60,67,.2);margin:6px 16px;width:auto;min-height:0}
.dark :is(.list,.list>.grp,.list>.sec,.list>.grp>.sec,.list>.sec>.grp,.list>.grp>.sec>.grp)>.field:not(.plain){border-color:rgba(235,235,245,.18)}
.sec{display:flex;flex-direction:column}
/* An empty view takes no room: no row of a list, no gap in a stack. */
.empty{display:none}
.grid{display:grid}
.t{white-space:pre-wrap;overflow-wrap:anywhere}
/* A short text (a time, a button's word) keeps its one line; longer neighbours give way. */
.t.tn,.bt.tn{white-space:pre;flex-shrink:0;overflow-wrap:normal}
.t .hl{font-weight:700;color:var(--tint,#0a7cff)}
.btn{font:inherit;color:var(--tint,#0a7cff);background:none;border:0;padding:6px 8px;cursor:pointer;display:inline-flex;align-items:center;gap:6px}
.btn-plain{color:inherit;padding:0}
div.btn{display:flex;align-self:stretch}div.btn>.h{flex:1}
/* A button drawn from a view of its own is as big as that view. */
div.btn:where(:not(.btn-bordered,.btn-borderedProminent)){padding:0}
.btn-borderedProminent{background:var(--tint,#0a7cff);color:#fff;border-radius:10px;padding:10px 16px}
.btn-bordered{background:rgba(120,120,128,.16);border-radius:10px;padding:8px 14px}
.btn.destructive{color:#e5383b}
.btn:disabled{opacity:.4;cursor:default}
.navlink{cursor:pointer;align-self:stretch}
.field{font:inherit;border:1px solid rgba(60,60,67,.2);border-radius:8px;padding:8px 10px;width:100%;background:rgba(120,120,128,.12);color:inherit}
.field.multi{resize:none}.field.plain{border:0;background:none;padding:0;border-radius:0;outline-offset:2px}
.tg,.picker.dd{display:flex;align-items:center;justify-content:space-between;gap:8px;align-self:stretch}
/* A switch, drawn as the platform draws one: a pill in the tint when on, its knob at the end. */
.tg>input{appearance:none;margin:0;flex-shrink:0;width:51px;height:31px;border-radius:16px;background:rgba(120,120,128,.32);position:relative;cursor:pointer;transition:background-color .2s}
.tg>input::before{content:"";position:absolute;top:2px;left:2px;width:27px;height:27px;border-radius:50%;background:#fff;box-shadow:0 2px 4px rgba(0,0,0,.25);transition:transform .2s}
.tg>input:checked{background:var(--tint,#34c759)}.tg>input:checked::before{transform:translateX(20px)}
.tg>input:disabled{opacity:.5;cursor:default}.tg>input:focus-visible{outline:2px solid var(--tint,#0a7cff);outline-offset:2px}
.picker.dd>select{font:inherit;color:var(--tint,#0a7cff);background:none;border:0;padding:4px 0;text-align:right;min-width:0;cursor:pointer}
.picker.dd>select:disabled{opacity:.4;cursor:default}
#zuno-gone{position:fixed;inset:0;z-index:1000;display:flex;align-items:center;justify-content:center;background:rgba(0,0,0,.55)}
#zuno-gone>div{display:flex;flex-direction:column;gap:6px;max-width:280px;margin:16px;padding:20px 24px;border-radius:14px;background:#1c1c1e;color:#f2f2f7;font-size:15px;line-height:1.4;text-align:center;box-shadow:0 8px 24px rgba(0,0,0,.4)}
#zuno-gone strong{font-size:17px}
.menu{position:relative}.menu>summary{list-style:none;cursor:pointer}.menu:not([open])>.menu-items{display:none}.menu-items{position:absolute;right:0;z-index:20;background:#fff;border-radius:12px;box-shadow:0 8px 24px rgba(0,0,0,.2);display:flex;flex-direction:column;min-width:180px}
.lbl{display:inline-flex;align-items:center;gap:6px}
.sym{display:inline-block;line-height:1;min-width:1em;text-align:center;font-family:"Zuno Symbols",sans-serif;font-weight:400;font-style:normal;font-size:1.2em;letter-spacing:normal;text-transform:none;white-space:nowrap;direction:ltr;font-feature-settings:"liga";-webkit-font-smoothing:antialiased}
.seg{display:flex;align-self:stretch;background:rgba(118,118,128,.12);border-radius:9px;padding:2px;gap:2px}
.seg-o{flex:1 1 0;font:inherit;font-size:14px;border:0;border-radius:7px;background:none;color:inherit;padding:6px 8px;cursor:pointer;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.seg-o.on{background:#fff;font-weight:600;box-shadow:0 1px 3px rgba(0,0,0,.15)}.seg-o:disabled{opacity:.4}
.sech,.secf{font-size:13px;color:#6e6e73;padding:14px 16px 6px;display:flex;flex-direction:column}.secf{padding:6px 16px 10px}
progress.progress{align-self:stretch;width:100%;accent-color:var(--tint,#0a7cff)}
.spinner{width:20px;height:20px;border-radius:50%;border:2px solid rgba(0,0,0,.15);border-top-color:#555;animation:spin 1s linear infinite}
@keyframes spin{to{transform:rotate(360deg)}}
.img{display:block;max-width:100%}.img.ph,.img.qr{background:rgba(120,120,128,.2);min-width:24px;min-height:24px}
.shape{align-self:stretch;min-width:1px;min-height:1px}
.mod>.shape{flex:1 1 auto}
.nav{display:flex;flex-direction:column;flex:1 1 auto;min-height:0;align-self:stretch}
.nav>.v,.tabs>.v,:is(.nav,.tabs)>.grp>.v{flex:1 1 auto;min-height:0}
/* A page whose layer stack holds what takes all the height it is offered (a colour, a framed view) is filled by it. */
:is(.nav,.tabs,:is(.nav,.tabs)>.grp)>.z:has(>.gy,>.shape:not([style*="height:"])){flex:1 1 auto;min-height:0}
.navbar{display:grid;grid-template-columns:minmax(0,1fr) minmax(0,auto) minmax(0,1fr);align-items:center;gap:8px;min-height:44px;padding:0 8px;border-bottom:1px solid var(--nav-line,rgba(60,60,67,.2));flex-shrink:0;background:var(--nav-bg,transparent);color:var(--nav-fg,inherit)}
.navbar .back{font-size:28px;background:none;border:0;color:var(--nav-back,#0a7cff);cursor:pointer}.navtitle{font-weight:600;text-align:center;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.navlead,.navtrail{display:flex;align-items:center;gap:4px;min-width:0}.navtrail{justify-content:flex-end}.navbar .btn{white-space:nowrap}
.tabs{display:flex;flex-direction:column;flex:1 1 auto;min-height:0;align-self:stretch}
.tabbar{display:flex;border-top:1px solid rgba(60,60,67,.2);flex-shrink:0;background:var(--tab-bg,transparent)}
.tab{flex:1;background:none;border:0;padding:6px 0;display:flex;flex-direction:column;align-items:center;font-size:10px;color:var(--tab-fg,#8e8e93);position:relative;cursor:pointer}
.tab .sym{font-size:24px}.tab.on{color:var(--tab-on,#0a7cff)}.badge{position:absolute;top:2px;left:55%;background:#e5383b;color:#fff;border-radius:9px;padding:0 5px;font-size:11px}
.layer{position:absolute;inset:0;z-index:50;display:flex;flex-direction:column;justify-content:flex-end}
.layer .backdrop{position:absolute;inset:0;background:rgba(0,0,0,.3)}
.layer .panel{position:relative;background:#fff;border-radius:12px 12px 0 0;max-height:92%;min-height:40%;display:flex;flex-direction:column;overflow:auto;animation:up .25s ease-out}
.layer.cover .panel{height:100%;max-height:100%;border-radius:0}
.layer.window{position:fixed}
.grabber{width:36px;height:5px;border-radius:3px;background:rgba(60,60,67,.3);margin:6px auto;cursor:pointer;flex-shrink:0}
.layer.alert,.layer.dialog{justify-content:center;align-items:center;background:rgba(0,0,0,.3)}
.alert-box{background:#f2f2f7;border-radius:14px;width:270px;display:flex;flex-direction:column;overflow:hidden;text-align:center}
.alert-title{font-weight:600;padding:16px 16px 4px}.alert-message{font-size:13px;padding:0 16px 12px}
.alert-btn{font:inherit;border:0;border-top:1px solid rgba(60,60,67,.2);background:none;padding:11px;color:#0a7cff;cursor:pointer}
.alert-btn.cancel{font-weight:600}.alert-btn.destructive{color:#e5383b}
.swipe-row{position:relative}
.swipe-actions,.ctx-menu{display:none}
.swipe-row.open-lead>.swipe-actions.lead,.swipe-row.open-trail>.swipe-actions.trail{display:flex;position:absolute;top:0;bottom:0;z-index:5;background:#fff}
.swipe-actions.lead{left:0}.swipe-actions.trail{right:0}
.ctx-menu.open{display:flex;flex-direction:column;position:absolute;z-index:30;background:#fff;border-radius:12px;box-shadow:0 8px 24px rgba(0,0,0,.25);min-width:200px}
.refreshing::before{content:"";display:block;width:20px;height:20px;margin:8px auto;border-radius:50%;border:2px solid rgba(0,0,0,.15);border-top-color:#555;animation:spin 1s linear infinite}
/* A row out of sight keeps the place the host gives a row of no height of its own. */
.lazy{flex-shrink:0;height:60px}
[data-press]{touch-action:none;user-select:none;-webkit-user-select:none}
.bgv,.ovl{position:absolute;inset:0;display:flex;pointer-events:none}.bgv{z-index:-1}.ovl>*{pointer-events:auto}
.bgv>.shape,.ovl>.shape{flex:1 1 auto}.ovl>.shape{pointer-events:none}.z>.shape{justify-self:stretch}
/* A layer stack holding a shape takes the room its own layer stack offers, as the shape does. */
.z>.z:has(>.shape){justify-self:stretch;align-self:stretch}
/* ... as does one holding what takes all the width or height offered; and a layer stack holding
   such a view fills the room it has, whatever a frame's alignment says of its content. */
.z>.z:has(>.gx){justify-self:stretch}.z>.z:has(>.gy){align-self:stretch}
.z:has(>.gx,>.shape){justify-content:normal!important}.z:has(>.gy,>.shape){align-content:normal!important}
/* An open context menu or menu lifts everything it lies in above its neighbours, and nothing
   it lies in cuts it off. */
:has(.ctx-menu.open,details.menu[open]):not(.layer,.phone,.app,.scroll,.list,.panel){z-index:31;overflow:visible}
.menu-items{color:#111;padding:4px 0}.menu-items>*{align-self:stretch}
.menu-items .btn,.ctx-menu .btn{color:#111;padding:10px 16px;justify-content:flex-start;white-space:nowrap}
.menu-items .btn.destructive,.ctx-menu .btn.destructive{color:#e5383b}
.menu-items .btn+.btn,.ctx-menu .btn+.btn{border-top:1px solid rgba(60,60,67,.12)}
.z{min-width:0}.z>*{min-width:0;max-width:100%}.t{max-width:100%}
/* What paints its own background, or has a background view, lies under its content's
   background views, not over them. */
[style*="background:"]:not(.shape),:has(>.bgv),.list,.layer .panel{isolation:isolate}
/* The layers of a layer stack paint in their order, whatever each of them paints. */
.z>:not(.bgv,.ovl){position:relative}
/* A stack holding a spacer takes the room its parent offers along its axis, as does a scroll view. */
.v>.h:is(:has(>.sp),:has(>.gx),:has(>.field),:has(>:is(div.btn,.navlink)>.gx)),.v>.grp>.h:has(>.sp),:is(.v,.v>.grp)>.mod:is(:has(>.h>.sp),:has(>.mod>.h>.sp)){align-self:stretch}
.h>.v:has(>.sp),.h>.grp>.v:has(>.sp){align-self:stretch}
/* A column holding such a row, or what takes all the width, takes the room its own row offers; the
   row holding it, and a padded button or column holding such a row, take a column's width. */
.h>.v:is(:has(>.gx),:has(>.h>.sp)):not([style^="width:"],[style*=";width:"]){flex:1 1 0}
/* A lazy column takes the width offered to it. */
:is(.v,.v>.grp,.mod)>.lv{align-self:stretch}.z>.lv{justify-self:stretch}
:is(.v,.v>.grp)>.h:is(:has(>.v.gx),:has(>.v>.gx),:has(>.v>.h>.sp)),:is(.v,.v>.grp)>.mod:is(:has(>:is(div.btn,.navlink)>.h>.sp),:has(>.v>:is(div.btn,.navlink)>.h>.sp)){align-self:stretch}
/* A stack holding a field or something that takes all the width it is offered takes it too, as
   does one holding a row that takes it. */
:is(.v,.v>.grp)>.v:is(:has(>.field),:has(>.gx),:has(>:is(div.btn,.navlink)>.gx),:has(>.grp>.gx),:has(>.grp>:is(div.btn,.navlink)>.gx),:has(>.h>.gx),:has(>.h>.sp)){align-self:stretch}
.z>.h:has(>.sp),.z>.mod:has(>.h>.sp),.z>.scroll,.z>.list{justify-self:stretch}
/* A layer stack, or a button in one, holding what takes all the width it is offered takes it too. */
:is(.v,.v>.grp)>.z:is(:has(>.gx),:has(>:is(div.btn,.navlink)>.gx)){align-self:stretch}.z>:is(div.btn,.navlink):has(>.gx){justify-self:stretch}
.v>.grid,.v>.grp>.grid,:is(.v,.v>.grp)>.mod:has(>.grid){align-self:stretch}
/* A shape of a set ratio that a grid cell's button holds takes the cell's width. */
.grid>:is(div.btn,.navlink)>[style*="aspect-ratio"]:not([style^="width:"],[style*=";width:"]){flex:1 1 auto}
/* What takes all the width a row offers shares it evenly with its like, as does a button or link
   whose label takes it; a width of its own holds over what it holds. */
.h>.gx,.h>:is(div.btn,.navlink,.z):has(>.gx):not([style^="width:"],[style*=";width:"]){flex:1 1 0}
/* A frame wider than its row or label (or at least so wide) centres it unless told otherwise. */
:is(.lbl,.h):is(.gx,[style*="min-width"]):not([style*="justify-content"]){justify-content:center}
/* So does a frame at least so wide or so high around a few words (a count in a badge). */
.t.tn:is([style*="min-width:"],[style*="min-height:"]):not([style*="text-align"]){display:grid}
.t.tn[style*="min-width:"]:not([style*="text-align"]){justify-content:center}.t.tn[style*="min-height:"]{align-content:center}
/* A text framed to all the width it is offered sits in its middle: one line in the middle, lines
   that fill the width as they are set. One line cut to fit is centred as it is. */
.t.gx:not([style*="text-align"],[style*="text-overflow"]):not(:has(>:not(.bgv,.ovl))){display:grid;justify-content:center}
.t.gx[style*="text-overflow"]:not([style*="text-align"]){text-align:center}
/* A frame taller than its column centres it too, as does one at least so high; content taller
   than the frame starts at its top. */
:is(.v,.mod):is(.gy,[style*="min-height:"]):not([style*="justify-content"]){justify-content:safe center}
/* A frame with no largest width or height takes the room it is offered: it grows along its
   parent's axis and stretches across it, never the other way round. */
.gx,.gy{flex-grow:1}.gx{align-self:stretch}
:is(.v,.mod,.v>.grp,.sec,.list)>.gx:not(.gy){flex-grow:0}
:is(.h,.h>.grp,.bgv,.ovl)>.gy{align-self:stretch}:is(.h,.h>.grp,.bgv,.ovl)>.gy:not(.gx){flex-grow:0}
.z>.gx{justify-self:stretch}.z>.gy{align-self:stretch}
/* Background and overlay views sit where their alignment puts them, in the middle by default. */
.bgv,.ovl{justify-content:center;align-items:center}.bgv>.shape,.ovl>.shape{align-self:stretch}
.al-top,.al-topLeading,.al-topTrailing{align-items:flex-start}.al-bottom,.al-bottomLeading,.al-bottomTrailing{align-items:flex-end}
.al-leading,.al-topLeading,.al-bottomLeading{justify-content:flex-start}.al-trailing,.al-topTrailing,.al-bottomTrailing{justify-content:flex-end}
/* A symbol given a frame sits in its middle. */
.sym[style*="height:"]{display:inline-flex;align-items:center;justify-content:center}
.mod{display:flex;flex-direction:column;min-width:0}
.tr-fade{animation:fade .25s ease-out}.tr-move-top{animation:fromtop .25s ease-out}.tr-move-bottom{animation:up .25s ease-out}
@keyframes fade{from{opacity:0}}@keyframes fromtop{from{transform:translateY(-100%)}}@keyframes up{from{transform:translateY(100%)}}
/* What the platform draws (a video, the camera, a map) takes the room offered, as a shape does. */
.piece{position:relative;display:block;align-self:stretch;min-width:0;min-height:1px;overflow:hidden}
.mod>.piece{flex:1 1 auto}.z>.piece{justify-self:stretch}
/* No map service here: the place shows as a plain map with a pin at its middle. */
.piece[data-piece="map"]{background:repeating-linear-gradient(0deg,transparent 0 23px,rgba(255,255,255,.9) 23px 26px),repeating-linear-gradient(90deg,transparent 0 37px,rgba(255,255,255,.9) 37px 40px) #e8ede4}
.piece[data-piece="map"]::after{content:"";position:absolute;left:50%;top:50%;width:14px;height:14px;margin:-7px 0 0 -7px;border-radius:50%;background:var(--tint,#0a7cff);border:3px solid #fff;box-shadow:0 1px 4px rgba(0,0,0,.35)}
/* The dark scheme, for what the app leaves to the platform's colours. */
.app.dark{color-scheme:dark;color:#f2f2f7;background:#000}
.dark .field:not(.plain){background:rgba(118,118,128,.24);border-color:rgba(235,235,245,.18)}
.dark .field::placeholder{color:rgba(235,235,245,.45)}
.dark .menu-items,.dark .ctx-menu.open,.dark .swipe-row>.swipe-actions{background:#2c2c2e;color:#f2f2f7}
.dark .menu-items .btn,.dark .ctx-menu .btn{color:#f2f2f7}
.dark .menu-items .btn+.btn,.dark .ctx-menu .btn+.btn{border-top-color:rgba(84,84,88,.65)}
.dark .layer .panel{background:#1c1c1e}.dark .alert-box{background:#2c2c2e}.dark .alert-btn{border-top-color:rgba(84,84,88,.65)}
.dark .seg{background:rgba(118,118,128,.24)}.dark .seg-o.on{background:#636366}
.dark .sech,.dark .secf{color:rgba(235,235,245,.6)}.dark .dv{background:rgba(84,84,88,.65)}
.dark .list>*:not(.nosep),.dark .sec>*:not(.sech,.secf,.nosep){border-bottom-color:rgba(84,84,88,.4)}
)CSS";

} // namespace

// The compiler joins the two adjacent literals into one SVG document, with nothing between the
// rect and the path. The white figure runs from 18 to 46 both across and down in the 64-unit box,
// which leaves 18 units on every side, so a change to one of the path's steps moves it off centre.
// The blue is the same value the style sheet falls back to when no tint is set.
constexpr std::string_view kIcon =
    R"SVG(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect width="64" height="64" rx="14" fill="#0a7cff"/>)SVG"
    R"SVG(<path d="M18 18h28v6L27 40h19v6H18v-6l19-16H18z" fill="#fff"/></svg>)SVG";

// The script takes the secret from the first segment of the page's path and resolves its socket
// and uploads beside the page, so the address needs its trailing slash: from "/abc/" the socket is
// "/abc/ws", while from "/abc" it would be "/ws", without the secret. It must run once
// document.body exists, because it observes the body just before it first connects. The body's
// data-instance has to equal the id sent with full frames; where they differ, the page reloads
// instead of drawing the frame.
std::string_view webPageScript() { return kScript; }
// This is SVG text rather than a bitmap, so a browser shows it as an image only when it is served
// as image/svg+xml.
std::string_view webPageIcon() { return kIcon; }
// Unlike its neighbours this gives a location and not the contents: the caller has to read the
// file, and it exists only where the icon font is installed at this absolute path. Material Icons
// draws a symbol from its name through ligatures, which is why the style sheet's .sym class turns
// "liga" on, keeps the text on one line and resets letter spacing and case; font-display:block
// keeps the bare names from showing while the font loads.
std::string_view symbolFontPath() { return "/usr/share/fonts/woff/material-design-icons-iconfont/MaterialIcons-Regular.woff2"; }
// The font address in the sheet is relative: it resolves against the sheet's own address when the
// sheet is linked, and against the page's when it is inlined, so the font has to be served beside
// whichever is used. Rule order and weight matter when editing. For example, div.btn drops its
// padding through :where, which adds no specificity, so ".menu-items .btn" can still give menu
// entries their 10px and 16px; with a plain :not the padding of 0 would win there.
std::string_view webPageStyle() { return kStyle; }

} // namespace zuno::ui
