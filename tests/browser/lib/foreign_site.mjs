// Another site on this machine (another port is another origin) whose page tries a WebSocket
// address, even knowing it in full. Its title ends as "opened" or "refused".
import http from 'node:http';

export function startForeignSite(wsUrl) {
  const html = '<!doctype html><title>pending</title><script>' +
    'const ws = new WebSocket(' + JSON.stringify(wsUrl) + ');' +
    'ws.onopen = () => { document.title = "opened"; };' +
    'ws.onclose = () => { if (document.title !== "opened") document.title = "refused"; };' +
    '</script>';
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(html);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}
