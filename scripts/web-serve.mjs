// A small static file server for the web page, with nothing but node's own modules: it serves
// several folders merged at "/" (the first that has a file wins), only on the address it is given
// (127.0.0.1 by default), with the content types a browser insists on (application/wasm for the
// module, text/javascript for the worklet), and never anything outside those folders.
//
//   node scripts/web-serve.mjs [--port N] ROOT...      (port 0 or none: a free one)
//   import { startServer } from "./web-serve.mjs";
//   const server = await startServer ({ roots: [ "web", "build-web/site" ] });  // server.url
//   await server.close ();

import { createServer } from "node:http";
import { createReadStream, promises as fs } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const contentTypes = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json; charset=utf-8",
    ".wasm": "application/wasm",
    ".wav": "audio/wav",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".otf": "font/otf",
    ".ttf": "font/ttf",
    ".woff2": "font/woff2",
    ".ico": "image/x-icon",
    ".txt": "text/plain; charset=utf-8"
};

// The file under one of the roots that the URL's path names, or null. The path is decoded and
// resolved first; whatever resolves outside its root (../, an encoded slash, a NUL) is refused.
async function findFile (roots, urlPath)
{
    let decoded;
    try
    {
        decoded = decodeURIComponent (urlPath);
    }
    catch
    {
        return null;
    }
    if (decoded.includes ("\0") || decoded.includes ("\\"))
        return null;
    if (decoded.endsWith ("/"))
        decoded += "index.html";

    for (const root of roots)
    {
        const candidate = path.resolve (root, "." + path.posix.normalize ("/" + decoded));
        if (candidate !== root && !candidate.startsWith (root + path.sep))
            continue;
        try
        {
            // a link that leads out of the root is refused as well
            const real = await fs.realpath (candidate);
            const realRoot = await fs.realpath (root);
            if (real !== realRoot && !real.startsWith (realRoot + path.sep))
                continue;
            const stat = await fs.stat (real);
            if (stat.isFile ())
                return { file: real, size: stat.size };
        }
        catch
        {
            // not in this root
        }
    }
    return null;
}

export async function startServer ({ roots, host = "127.0.0.1", port = 0 })
{
    if (!Array.isArray (roots) || roots.length === 0)
        throw new TypeError ("startServer needs the folders to serve (roots)");
    const resolvedRoots = roots.map ((r) => path.resolve (r));

    const server = createServer (async (request, response) =>
    {
        if (request.method !== "GET" && request.method !== "HEAD")
        {
            response.writeHead (405, { "Allow": "GET, HEAD" }).end ();
            return;
        }

        let urlPath;
        try
        {
            urlPath = new URL (request.url, "http://localhost").pathname;
        }
        catch
        {
            response.writeHead (400).end ();
            return;
        }

        const found = await findFile (resolvedRoots, urlPath);
        if (found === null)
        {
            response.writeHead (404, { "Content-Type": "text/plain; charset=utf-8" }).end ("not found\n");
            return;
        }

        response.writeHead (200, {
            "Content-Type": contentTypes[path.extname (found.file).toLowerCase ()] ?? "application/octet-stream",
            "Content-Length": found.size,
            "Cache-Control": "no-cache",
            "X-Content-Type-Options": "nosniff"
        });
        if (request.method === "HEAD")
        {
            response.end ();
            return;
        }
        createReadStream (found.file).on ("error", () => response.destroy ()).pipe (response);
    });

    await new Promise ((resolve, reject) =>
    {
        server.once ("error", reject);
        server.listen (port, host, resolve);
    });

    const actualPort = server.address ().port;
    return {
        url: "http://" + host + ":" + actualPort + "/",
        port: actualPort,
        close: () => new Promise ((resolve) =>
        {
            server.close (() => resolve ());
            server.closeAllConnections ();
        })
    };
}

async function main (args)
{
    let port = 0;
    const roots = [];
    for (let i = 0; i < args.length; ++i)
    {
        if (args[i] === "--port")
        {
            port = Number (args[++i]);
            if (!Number.isInteger (port) || port < 0 || port > 65535)
            {
                console.error ("web-serve: --port takes a port number from 0 to 65535, got \"" + args[i] + "\"");
                process.exit (2);
            }
        }
        else
            roots.push (args[i]);
    }
    if (roots.length === 0)
    {
        console.error ("usage: node scripts/web-serve.mjs [--port N] ROOT...");
        process.exit (2);
    }

    let server;
    try
    {
        server = await startServer ({ roots, port });
    }
    catch (error)
    {
        console.error ("web-serve: cannot listen on 127.0.0.1:" + port + ": " + error.message);
        process.exit (1);
    }
    console.log ("Ombrelo in your browser: " + server.url + "   (Ctrl-C stops the server)");

    const stop = async () =>
    {
        await server.close ();
        process.exit (0);
    };
    process.on ("SIGINT", stop);
    process.on ("SIGTERM", stop);
}

if (process.argv[1] !== undefined && path.resolve (process.argv[1]) === fileURLToPath (import.meta.url))
    main (process.argv.slice (2));
