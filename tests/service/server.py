"""The local HTTPS market-data service.

A real server on 127.0.0.1 with a certificate from a throwaway CA: clients
trust it through the PEM file at ``ca_path`` (``REQUESTS_CA_BUNDLE``). Every
request is recorded; each is answered by, in this order,

1. an answer a test set for its path (``answer``, ``answer_results``,
   ``answer_raw``, ``answer_with``), one-shot answers first;
2. the sample market's endpoint handler for the path (``endpoints``), once the
   request carries both credentials;
3. {"success": false, "message": ...} for a path nothing serves.

Whatever happens, the client gets an answer at once: a failing handler
answers with status 500 and success false.
"""

import json
import shutil
import ssl
import sys
import tempfile
import threading
import traceback
from collections import defaultdict, deque
from dataclasses import dataclass
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from typing import Any, Callable, Optional, Union
from urllib.parse import parse_qsl, urlsplit

import trustme

from tests.service import endpoints
from tests.service.sample import Sample, get_sample

JSON_TYPE = "application/json; charset=utf-8"

# A client that stops talking must not hold a server thread for ever.
_SOCKET_TIMEOUT = 30


@dataclass(frozen=True)
class RecordedRequest:
    """One request as it reached the service."""

    method: str
    path: str  # without the query
    query: str
    content_type: Optional[str]
    headers: dict
    body: bytes
    fields: list  # form fields in body order: [(name, value), ...]

    @property
    def form(self) -> dict:
        """The form fields by name (the last one of a repeated name)."""
        return dict(self.fields)


@dataclass(frozen=True)
class Answer:
    """An HTTP answer of the service."""

    body: bytes
    status: int = 200
    content_type: str = JSON_TYPE

    @classmethod
    def json(cls, body: Any, status: int = 200) -> "Answer":
        return cls(json.dumps(body, ensure_ascii=False).encode("utf-8"), status)


def failure(message: str, status: int = 200) -> Answer:
    return Answer.json({"success": False, "message": message}, status)


def results(rows: Any) -> dict:
    return {"success": True, "message": "", "results": rows}


Responder = Callable[[RecordedRequest], Union[Answer, Any]]


class MarketService:
    """The service, started by ``start()`` in a thread of its own."""

    def __init__(self, sample: Optional[Sample] = None, host: str = "127.0.0.1", port: int = 0):
        self.sample = sample if sample is not None else get_sample()
        self.handlers = endpoints.load()
        self._address = (host, port)
        self._lock = threading.Lock()
        self._requests: list = []
        self._once: dict = defaultdict(deque)  # path -> responders, each used once
        self._always: dict = {}  # path -> responder
        self._server: Optional[_Server] = None
        self._thread: Optional[threading.Thread] = None
        self._tmpdir: Optional[str] = None
        self.url = ""  # "https://127.0.0.1:<port>" once started
        self.ca_path = ""  # PEM file of the CA that issued the server certificate

    # --- life cycle -------------------------------------------------------------------

    def start(self) -> "MarketService":
        ca = trustme.CA()
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ca.issue_cert("127.0.0.1", "localhost").configure_cert(context)
        self._tmpdir = tempfile.mkdtemp(prefix="ostrel-service-")
        self.ca_path = str(Path(self._tmpdir) / "ca.pem")
        ca.cert_pem.write_to_path(self.ca_path)

        self._server = _Server(self._address, self, context)
        host, port = self._server.server_address[:2]
        self.url = f"https://{host}:{port}"
        self._thread = threading.Thread(
            target=self._server.serve_forever, kwargs={"poll_interval": 0.05},
            name="market-data-service", daemon=True)
        self._thread.start()
        return self

    def stop(self) -> None:
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
            self._thread.join()
            self._server = self._thread = None
        if self._tmpdir is not None:
            shutil.rmtree(self._tmpdir, ignore_errors=True)
            self._tmpdir = None

    def __enter__(self) -> "MarketService":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()

    # --- what tests set and read --------------------------------------------------------

    @property
    def requests(self) -> list:
        """Every request received since the last reset, oldest first."""
        with self._lock:
            return list(self._requests)

    def reset(self) -> None:
        """Forget the recorded requests and every answer set by a test."""
        with self._lock:
            self._requests.clear()
            self._once.clear()
            self._always.clear()

    def answer_with(self, path: str, responder: Responder, once: bool = False) -> None:
        """Answer requests to ``path`` with ``responder(request)``: an Answer, or a
        JSON-able body sent with status 200. With ``once``, only the next request
        (one-shot answers queue up and come before the others)."""
        with self._lock:
            if once:
                self._once[path].append(responder)
            else:
                self._always[path] = responder

    def answer(self, path: str, body: Any, status: int = 200, once: bool = False) -> None:
        """Answer requests to ``path`` with ``body`` as JSON and HTTP ``status``."""
        prepared = Answer.json(body, status)
        self.answer_with(path, lambda request: prepared, once)

    def answer_results(self, path: str, rows: list, once: bool = False) -> None:
        """Answer requests to ``path`` with a successful answer holding ``rows``."""
        self.answer(path, results(rows), once=once)

    def answer_raw(self, path: str, data: bytes, status: int = 200,
                   content_type: str = "text/plain; charset=utf-8", once: bool = False) -> None:
        """Answer requests to ``path`` with exactly these bytes."""
        prepared = Answer(data, status, content_type)
        self.answer_with(path, lambda request: prepared, once)

    # --- serving --------------------------------------------------------------------------

    def _respond(self, request: RecordedRequest) -> Answer:
        with self._lock:
            self._requests.append(request)
            queued = self._once.get(request.path)
            responder = queued.popleft() if queued else self._always.get(request.path)
        try:
            if responder is not None:
                answer = responder(request)
                return answer if isinstance(answer, Answer) else Answer.json(answer)
            return self._sample_answer(request)
        except Exception as exc:
            traceback.print_exc()
            return failure(f"서비스 오류: {exc!r}", 500)

    def _sample_answer(self, request: RecordedRequest) -> Answer:
        handler = self.handlers.get(request.path)
        if handler is None:
            return failure(f"존재하지 않는 API: {request.path}")
        if request.method != "POST":
            return failure(f"POST 요청만 허용: {request.method}", 405)
        form = request.form
        if not form.get("cust_id") or not form.get("auth_key"):
            return failure("인증 실패")
        try:
            return Answer.json(results(handler(request, self.sample)))
        except endpoints.ServiceError as exc:
            return failure(str(exc))


class _Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, service: MarketService, context: ssl.SSLContext):
        self.service = service
        self.context = context
        super().__init__(address, _Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, in the connection's own thread, so that a slow or
        # failing handshake never stalls the accepting loop.
        request.settimeout(_SOCKET_TIMEOUT)
        with self.context.wrap_socket(request, server_side=True) as tls:
            self.RequestHandlerClass(tls, client_address, self)

    def handle_error(self, request, client_address):
        # Clients that distrust the certificate or hang up are their own business.
        if not isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError, TimeoutError)):
            super().handle_error(request, client_address)


class _Handler(BaseHTTPRequestHandler):
    server_version = "ostrel-sample-service"

    def _serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        url = urlsplit(self.path)
        request = RecordedRequest(
            method=self.command,
            path=url.path,
            query=url.query,
            content_type=self.headers.get("Content-Type"),
            headers=dict(self.headers.items()),
            body=body,
            fields=parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True),
        )
        answer = self.server.service._respond(request)
        self.send_response(answer.status)
        self.send_header("Content-Type", answer.content_type)
        self.send_header("Content-Length", str(len(answer.body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(answer.body)

    do_POST = do_GET = do_PUT = do_PATCH = do_DELETE = _serve

    def log_message(self, format, *args):
        pass


def start_sample_service(port: int = 0) -> MarketService:
    """Start the service with the sample market on 127.0.0.1 and return it running."""
    return MarketService(port=port).start()
