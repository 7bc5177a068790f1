#include <string>

#include "shell/channel.hpp"

namespace pos::shell {

namespace {

// The page API is the same over both transports; only `send` differs. Built-ins are taken
// when the script runs, before any page script, so a page that replaces them later cannot
// intercept the channel.
constexpr const char* kCore = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__DORVO_SHELL__')) return;
  var parse = JSON.parse, stringify = JSON.stringify, P = Promise, S = String;
  var own = Object.prototype.hasOwnProperty;
  var send = (SEND);
  function text(e) { return S(e && e.message !== undefined ? e.message : e); }
  // A refusal without a code stays its bare text; one with a code is an Error carrying it,
  // which still reads as the text alone.
  function refusal(r) {
    if (typeof r.code !== 'string') return r.err;
    var e = new Error(S(r.err));
    e.code = r.code;
    e.toString = function () { return this.message; };
    return e;
  }
  function invoke(cmd, args, options) {
    var body;
    try {
      body = stringify({ cmd: S(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return P.reject(text(e));
    }
    return send(body).then(function (answer) {
      var r;
      try {
        r = parse(answer);
      } catch (e) {
        throw text(e);
      }
      if (own.call(r, 'ok')) return r.ok;
      throw refusal(r);
    }, function (e) {
      throw text(e);
    });
  }
  Object.defineProperty(window, '__DORVO_SHELL__', {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false
  });
})();
)JS";

constexpr const char* kWindowSend = R"JS((function () {
    var h = window.webkit.messageHandlers.HANDLER;
    var post = h.postMessage.bind(h);
    var f = window.fetch.bind(window);
    var mark = 'MARK';
    // Large answers are read one after another: the window hands a resource's bytes on as fast
    // as it reads them, so answers read side by side would all wait in its memory for this page.
    var turn = P.resolve();
    function done() {}
    return function (body) {
      return P.resolve(post(body)).then(function (answer) {
        if (typeof answer !== 'string' || answer.lastIndexOf(mark, 0) !== 0) return answer;
        var read = turn.then(function () {
          return f('ANSWER' + answer.slice(mark.length), { cache: 'no-store' }).then(function (r) {
            if (!r.ok) throw 'HTTP ' + r.status;
            return r.text();
          });
        });
        turn = read.then(done, done);
        return read;
      });
    };
  })())JS";

// The session's token comes with the first load's address and stays with this origin only:
// the tab's session storage (kept per port, unlike cookies) holds it over reloads and for the
// windows the page opens, and each command carries it as a header. The address then loses it.
constexpr const char* kLoopbackSend = R"JS((function () {
    var f = window.fetch.bind(window);
    var key = 'STORE_KEY', token = '', store = null;
    try { store = window.sessionStorage; } catch (e) {}
    try {
      var url = new URL(window.location.href);
      var given = url.searchParams.get('token');
      if (given !== null) {
        token = given;
        try { if (store) store.setItem(key, given); } catch (e) {}
        url.searchParams.delete('token');
        window.history.replaceState(window.history.state, '', url.pathname + url.search + url.hash);
      } else if (store) {
        token = store.getItem(key) || '';
      }
    } catch (e) {}
    return function (body) {
      return f('INVOKE', {
        method: 'POST', body: body, credentials: 'omit', cache: 'no-store',
        headers: { 'Content-Type': 'application/json', 'TOKEN_HEADER': token }
      }).then(function (r) {
        if (!r.ok) throw 'HTTP ' + r.status;
        return r.text();
      });
    };
  })())JS";

void replace(std::string& s, std::string_view what, std::string_view with) {
  s.replace(s.find(what), what.size(), with);
}

}  // namespace

std::string shell_script(Transport transport) {
  std::string send = transport == Transport::WindowMessages ? kWindowSend : kLoopbackSend;
  if (transport == Transport::WindowMessages) {
    replace(send, "HANDLER", kMessageHandler);
    replace(send, "MARK", kAnswerMark);
    replace(send, "ANSWER", kAnswerPath);
  } else {
    replace(send, "INVOKE", kInvokePath);
    replace(send, "STORE_KEY", kTokenStoreKey);
    replace(send, "TOKEN_HEADER", kTokenHeader);
  }
  std::string script = kCore;
  replace(script, "(SEND)", send);
  return script;
}

}  // namespace pos::shell
