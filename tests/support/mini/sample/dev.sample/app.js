// Calls the host through the bridge and writes each answer into the log, one line each.
(function () {
  var nextID = 1;
  function log(line) {
    document.getElementById("log").textContent += line + "\n";
  }
  function call(api, args) {
    var id = nextID++;
    window.__ZUNO_BRIDGE__.postMessage({ random_id: id, api: api, args: args || {} });
    return id;
  }
  window.addEventListener("DOMContentLoaded", function () {
    // Loaded by a page without the host's frame script (a nested document), it has nothing to do.
    if (!window.__ZUNO_BRIDGE__ || !document.getElementById("log")) return;
    window.__ZUNO_BRIDGE__.setReceiver(function (msg) {
      log(JSON.stringify(msg));
    });
    document.getElementById("toast").onclick = function () {
      call("zuno.ui.showToast", { message: "你好" });
    };
    document.getElementById("store").onclick = function () {
      call("zuno.storage.set", { key: "greeting", value: "hello" });
      call("zuno.storage.get", { key: "greeting" });
    };
    // The address comes from the field: a sandboxed page has no origin of its own to name.
    document.getElementById("fetch").onclick = function () {
      call("zuno.request.fetch", { url: document.getElementById("url").value, method: "GET" });
    };
  });
})();
