#!/usr/bin/env python3
"""The web edition's static server (scripts/web.sh): serves a built site on 127.0.0.1 as a good static
server does. A file that the build also wrote compressed beside itself (NAME.br, NAME.gz) is sent in the
best encoding the browser accepts, with Content-Encoding and Vary: Accept-Encoding; every answer carries
an ETag and Last-Modified, and a request that names them (If-None-Match, If-Modified-Since) is answered
304 Not Modified. Nothing in the site is named by its content, so every file is kept only while it
revalidates (Cache-Control: no-cache): a new release is seen at once, and an unchanged file costs a 304.

    python3 web/serve.py [--port N] [SITE]      (SITE: build-web/site by default; --port 0 picks a free port)

It prints the address it serves once it listens.
"""
import argparse
import email.utils
import http.server
import os
import posixpath
import sys
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8', '.obj': 'text/plain; charset=utf-8',
    '.vs': 'text/plain; charset=utf-8', '.fs': 'text/plain; charset=utf-8', '.png': 'image/png',
    '.mp3': 'audio/mpeg', '.webmanifest': 'application/manifest+json', '.json': 'application/json',
    '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
}
# Encodings the build writes beside a file, best first: (suffix, Content-Encoding).
ENCODINGS = [('.br', 'br'), ('.gz', 'gzip')]


def accepted(header):
    """The encodings an Accept-Encoding header allows (q above 0)."""
    allowed = set()
    for part in (header or '').split(','):
        fields = part.strip().split(';')
        name = fields[0].strip().lower()
        q = 1.0
        for field in fields[1:]:
            key, _, value = field.strip().partition('=')
            if key == 'q':
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            allowed.add(name)
    return allowed


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = 'marrowick-serve'
    protocol_version = 'HTTP/1.1'

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)

    def plain(self, status, text):
        body = (text + '\n').encode()
        self.send_response(status)
        self.send_header('Content-Type', 'text/plain; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def answer(self, with_body):
        url_path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        relative = posixpath.normpath(url_path).lstrip('/')
        if relative in ('', '.'):
            relative = 'index.html'
        if relative.startswith('..') or os.path.basename(relative).startswith('.'):
            self.plain(404, 'not found')
            return
        path = os.path.join(self.server.site, relative)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        if not os.path.isfile(path):
            self.plain(404, 'not found')
            return
        extension = os.path.splitext(path)[1]
        # A compressed copy beside the file, in the best encoding the browser takes.
        sent, encoding = path, None
        allowed = accepted(self.headers.get('Accept-Encoding'))
        for suffix, name in ENCODINGS:
            if name in allowed and os.path.isfile(path + suffix):
                sent, encoding = path + suffix, name
                break
        compressible = any(os.path.isfile(path + suffix) for suffix, _ in ENCODINGS)
        stat = os.stat(sent)
        etag = '"%x-%x%s"' % (int(stat.st_mtime), stat.st_size, '-' + encoding if encoding else '')
        modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
        headers = [('ETag', etag), ('Last-Modified', modified), ('Cache-Control', 'no-cache')]
        if compressible:
            headers.append(('Vary', 'Accept-Encoding'))
        # Service workers may control the whole site from its top folder (web/page/service-worker.js).
        if relative.endswith('service-worker.js'):
            headers.append(('Service-Worker-Allowed', '/'))
        match = self.headers.get('If-None-Match')
        since = self.headers.get('If-Modified-Since')
        unchanged = etag in [tag.strip() for tag in match.split(',')] if match else False
        if not match and since:
            try:
                unchanged = email.utils.parsedate_to_datetime(since).timestamp() >= int(stat.st_mtime)
            except (TypeError, ValueError):
                unchanged = False
        if unchanged:
            self.send_response(304)
            for key, value in headers:
                self.send_header(key, value)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(extension, 'application/octet-stream'))
        if encoding:
            self.send_header('Content-Encoding', encoding)
        self.send_header('Content-Length', str(stat.st_size))
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()
        if not with_body:
            return
        with open(sent, 'rb') as f:
            while True:
                chunk = f.read(1 << 16)
                if not chunk:
                    break
                self.wfile.write(chunk)

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        if self.server.verbose:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description='Serves the web edition on 127.0.0.1.')
    parser.add_argument('--port', type=int, default=8080)
    parser.add_argument('--verbose', action='store_true', help='log each request')
    parser.add_argument('site', nargs='?', default=os.path.join(os.path.dirname(__file__), '..', 'build-web', 'site'))
    options = parser.parse_args()
    site = os.path.realpath(options.site)
    if not os.path.isfile(os.path.join(site, 'index.html')):
        sys.exit('web/serve.py: ' + site + ' has no index.html (scripts/web.sh --build makes the site)')
    server = http.server.ThreadingHTTPServer(('127.0.0.1', options.port), Handler)
    server.daemon_threads = True
    server.site = site
    server.verbose = options.verbose
    print('Serving %s at http://127.0.0.1:%d/ (Ctrl-C stops)' % (site, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
