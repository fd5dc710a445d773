// A tab left open while another local program takes the app's port: the page asks the server at
// its port to prove it knows the secret before it sends it, so the program, which answers with
// a made-up proof and then with a true proof it got from the app started anew, learns nothing
// and never has the tab load its own page. The app started while its port is taken serves on
// another port with a new secret, and keeps that address; so does one asked for another port.
// Usage: node page_address.test.mjs <zunora> <zuno_dev_server>
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import {
  args, fail, forgetConsoleErrors, launchChromium, runTest, startDevServer, startZunora, until, usingBrowser,
} from './lib/harness.mjs';

const [appPath, serverPath] = args('page_address.test.mjs', ['zunora', 'zuno_dev_server']);
const step = 60000;
const gone = '#zuno-gone';
const whileAway = /WebSocket connection to|ERR_CONNECTION_REFUSED|ERR_CONNECTION_RESET|ERR_EMPTY_RESPONSE|proof\?n=/;

const parts = (url) => {
  const m = url.match(/^http:\/\/127\.0\.0\.1:(\d+)\/([0-9a-f]{64})\/$/);
  if (!m) fail('not a page address: ' + url);
  return { port: Number(m[1]), secret: m[2] };
};

// A program on the app's old port that keeps all it is sent. It answers a proof request with what
// `prove` says, and anything else with a page of its own (a fake unlock page, say).
function squat(port) {
  const heard = [];
  const sockets = new Set();
  const squatter = { heard, proofs: 0, prove: async () => randomBytes(32).toString('hex') };
  const server = net.createServer((socket) => {
    let text = '';
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    socket.on('data', async (chunk) => {
      const before = text;
      text += chunk.toString('latin1');
      heard.push(chunk.toString('latin1'));
      if (before.includes('\r\n\r\n') || !text.includes('\r\n\r\n')) return;
      const proof = text.match(/^GET \/proof\?n=([0-9a-f]{64}) HTTP/);
      let body = '<!doctype html><title>unlock</title><input type=password>';
      let type = 'text/html';
      if (proof) {
        squatter.proofs += 1;
        body = await squatter.prove(proof[1]);
        type = 'text/plain';
      }
      socket.end('HTTP/1.1 200 OK\r\nContent-Type: ' + type + '\r\nContent-Length: ' + Buffer.byteLength(body) +
        '\r\nConnection: close\r\n\r\n' + body);
    });
  });
  squatter.listening = new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  squatter.close = () => new Promise((resolve) => {
    server.close(resolve);
    for (const socket of sockets) socket.destroy();
  });
  return squatter;
}

// A port nothing listens on just now.
async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

runTest(async () => {
  const { url: serverURL } = await startDevServer(serverPath);
  const first = await startZunora(appPath, serverURL);
  const { port, secret } = parts(first.url);
  const { browser, page } = await launchChromium();
  await usingBrowser(browser, async () => {
    let loads = 0;
    page.on('load', () => { loads += 1; });
    await page.goto(first.url);
    await page.waitForSelector('body[data-ready]', { timeout: step });
    await page.evaluate(() => { window.stillThisPage = true; });
    const loadsBefore = loads;

    await first.app.stop();
    await page.waitForSelector(gone + ':has-text("Zunora 已停止运行")', { timeout: step });

    const squatter = squat(port);
    await squatter.listening;
    const leaked = () => squatter.heard.join('').includes(secret);
    const nothingLeaked = async (when) => {
      const all = squatter.heard.join('');
      if (all.includes(secret)) fail(when + ': the program on the old port was sent the secret:\n' + all.replaceAll(secret, '<secret>'));
      const other = all.split('\r\n').filter((l) => /^[A-Z]+ /.test(l) && !/^GET \/proof\?n=[0-9a-f]{64} HTTP\/1\.1$/.test(l));
      if (other.length) fail(when + ': the page asked the program on the old port for more than proofs: ' + other.join('; '));
      if (loads !== loadsBefore || !(await page.evaluate(() => window.stillThisPage === true)))
        fail(when + ': the tab loaded a page from the program on the old port');
    };
    try {
      // A made-up proof: the page says the address is taken and asks again now and then.
      await until(() => squatter.proofs >= 3 || leaked(), 'three proof requests on the old port', step);
      await nothingLeaked('with a made-up proof');
      await page.waitForSelector(gone + ':has-text("此地址已被其他程序占用")', { timeout: step });

      // The app started while its port is taken: another port and a new secret, kept for the next launch.
      const second = await startZunora(appPath, serverURL, { root: first.root });
      const moved = parts(second.url);
      if (moved.port === port) fail('the app started on the taken port');
      if (moved.secret === secret) fail('the app kept its secret on another port');
      const kept = readFileSync(path.join(first.root, 'data', 'page-address'), 'utf8');
      if (kept !== moved.secret + '\n' + moved.port + '\n') fail('the kept address is not the new one');

      // A true proof of the new secret, asked of the app by the program for each nonce: still nothing.
      let relayed = 0;
      squatter.prove = async (nonce) => {
        // The tab keeps asking after the app it relays to has stopped.
        try {
          const res = await fetch('http://127.0.0.1:' + moved.port + '/proof?n=' + nonce);
          const answer = await res.text();
          if (res.status === 200 && /^[0-9a-f]{64}$/.test(answer)) relayed += 1;
          return answer;
        } catch {
          return 'no answer';
        }
      };
      const proofsBefore = squatter.proofs;
      await until(() => squatter.proofs >= proofsBefore + 3 || leaked(), 'three more proof requests on the old port', step);
      await nothingLeaked('with a proof of the new secret');
      if (relayed < 3) fail('the app answered ' + relayed + ' relayed proofs');
      if (!(await page.$(gone + ':has-text("此地址已被其他程序占用")'))) fail('the tab no longer says its address is taken');

      // The new address opens the app.
      const fresh = await browser.newPage();
      await fresh.goto(second.url);
      await fresh.waitForSelector('body[data-ready]', { timeout: step });
      await fresh.close();

      // Asked for another port by hand, the app takes a new secret there too.
      await second.app.stop();
      const free = await freePort();
      const third = await startZunora(appPath, serverURL, { root: first.root, argv: ['--port', String(free)] });
      const asked = parts(third.url);
      if (asked.port !== free || asked.secret === moved.secret) fail('another port asked for kept the secret: ' + third.url);
    } finally {
      await squatter.close();
    }
    forgetConsoleErrors(page, whileAway);
  });
});
