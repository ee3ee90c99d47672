// The page's static server (scripts/web-serve.mjs): the types a browser insists on, two folders
// merged with the first winning, and nothing outside them however the path is spelt.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:http";
import { promises as fs } from "node:fs";
import os from "node:os";
import path from "node:path";

import { startServer } from "../../scripts/web-serve.mjs";

const secret = "not for the browser";
let top, server;

before (async () =>
{
    top = await fs.mkdtemp (path.join (os.tmpdir (), "ombrelo-serve-test-"));
    const page = path.join (top, "page"), site = path.join (top, "site");
    await fs.mkdir (path.join (page, "src"), { recursive: true });
    await fs.mkdir (site);
    await fs.writeFile (path.join (top, "secret.txt"), secret);
    await fs.writeFile (path.join (page, "index.html"), "<p>page</p>");
    await fs.writeFile (path.join (page, "src", "worklet.js"), "// worklet");
    await fs.writeFile (path.join (page, "shared.json"), "\"from the page\"");
    await fs.writeFile (path.join (site, "shared.json"), "\"from the site\"");
    await fs.writeFile (path.join (site, "ombrelo.wasm"), new Uint8Array ([ 0, 97, 115, 109 ]));
    await fs.symlink (path.join (top, "secret.txt"), path.join (site, "link.txt"));
    server = await startServer ({ roots: [ page, site ] });
});

after (async () =>
{
    await server?.close ();
    await fs.rm (top, { recursive: true, force: true });
});

// the path exactly as written, without the client tidying it
function get (rawPath, method = "GET")
{
    return new Promise ((resolve, reject) =>
    {
        const r = request ({ host: "127.0.0.1", port: server.port, path: rawPath, method }, (response) =>
        {
            let body = "";
            response.on ("data", (chunk) => { body += chunk; });
            response.on ("end", () => resolve ({ status: response.statusCode, type: response.headers["content-type"], body }));
        });
        r.on ("error", reject);
        r.end ();
    });
}

test ("it listens on 127.0.0.1 and names its address", () =>
{
    assert.match (server.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
});

test ("the module, the worklet and the page come with the types a browser requires", async () =>
{
    for (const [ file, type ] of [ [ "/ombrelo.wasm", "application/wasm" ], [ "/src/worklet.js", "text/javascript" ],
                                   [ "/", "text/html" ] ])
    {
        const r = await get (file);
        assert.equal (r.status, 200, file);
        assert.ok (r.type.startsWith (type), file + " served as " + r.type);
    }
});

test ("a file in both folders comes from the first", async () =>
{
    assert.equal ((await get ("/shared.json")).body, "\"from the page\"");
});

test ("no spelling of a path reaches a file outside the folders", async () =>
{
    for (const p of [ "/../secret.txt", "/src/../../secret.txt", "/%2e%2e/secret.txt", "/src/..%2f..%2fsecret.txt",
                      "/..%5csecret.txt", "/%2e%2e%2fsecret.txt", "//../secret.txt", "/link.txt", "/secret.txt%00.js",
                      "/%E0%A4%A" ])
    {
        const r = await get (p);
        assert.notEqual (r.status, 200, p);
        assert.ok (!r.body.includes (secret), p + " gave the file outside");
    }
});

test ("only reading is allowed", async () =>
{
    assert.equal ((await get ("/shared.json", "POST")).status, 405);
    assert.equal ((await get ("/shared.json", "HEAD")).status, 200);
});
