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
      throw r.err;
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

constexpr const char* kLoopbackSend = R"JS((function () {
    var f = window.fetch.bind(window);
    return function (body) {
      return f('INVOKE', {
        method: 'POST', body: body, credentials: 'same-origin', cache: 'no-store',
        headers: { 'Content-Type': 'application/json' }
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
  }
  std::string script = kCore;
  replace(script, "(SEND)", send);
  return script;
}

}  // namespace pos::shell
