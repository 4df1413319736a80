// An MCP server built on the official TypeScript SDK over Streamable HTTP,
// the peer of the MCP client's interoperability tests.
//
//   node server.mjs [--port N] [--mode json|sse] [--variant base|changed-description|added-tool] [--delay-ms N]
//
// --port 0 (the default) picks a free port. Once listening, the server prints
// "listening on port N" on standard output. --mode json answers every request
// with one JSON body (enableJsonResponse); --mode sse answers with an event
// stream, in which tool calls also carry a log notification before their
// result. --delay-ms holds every POST that long, so timings are steady.
// The variants change one thing a verification must notice. Three tools
// only, so one changed description already moves the manifest score below
// the verifier's threshold.
import http from 'node:http';
import { randomUUID } from 'node:crypto';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import * as z from 'zod';

function parseArgs(argv) {
    const opts = {
        port: Number(process.env.MCP_PEER_PORT ?? 0),
        mode: process.env.MCP_PEER_MODE ?? 'json',
        variant: process.env.MCP_PEER_VARIANT ?? 'base',
        delayMs: Number(process.env.MCP_PEER_DELAY_MS ?? 0),
    };
    for (let i = 0; i < argv.length; i += 2) {
        const [name, value] = [argv[i], argv[i + 1]];
        if (value === undefined) throw new Error(`missing value for ${name}`);
        if (name === '--port') opts.port = Number(value);
        else if (name === '--mode') opts.mode = value;
        else if (name === '--variant') opts.variant = value;
        else if (name === '--delay-ms') opts.delayMs = Number(value);
        else throw new Error(`unknown option ${name}`);
    }
    if (!['json', 'sse'].includes(opts.mode)) throw new Error(`unknown mode ${opts.mode}`);
    if (!['base', 'changed-description', 'added-tool'].includes(opts.variant))
        throw new Error(`unknown variant ${opts.variant}`);
    if (!Number.isInteger(opts.port) || opts.port < 0) throw new Error(`bad port ${opts.port}`);
    return opts;
}

// A 1x1 transparent PNG.
const PIXEL_PNG =
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

function buildServer(opts) {
    const server = new McpServer(
        { name: 'pemtic-sdk-peer', version: '1.0.0' },
        { capabilities: { logging: {} } },
    );

    const echoDescription =
        opts.variant === 'changed-description' ? 'Repeats the given text' : 'Echoes the given text back';
    server.registerTool(
        'echo',
        {
            description: echoDescription,
            inputSchema: { text: z.string().describe('Text to echo') },
        },
        async ({ text }, extra) => {
            // In event-stream replies this notification comes before the result.
            await extra.sendNotification({
                method: 'notifications/message',
                params: { level: 'info', data: `echo called with ${text.length} characters` },
            });
            return { content: [{ type: 'text', text }] };
        },
    );

    server.registerTool(
        'add',
        {
            description: 'Adds two numbers',
            inputSchema: { a: z.number(), b: z.number() },
            outputSchema: { sum: z.number() },
        },
        async ({ a, b }) => ({
            content: [{ type: 'text', text: String(a + b) }],
            structuredContent: { sum: a + b },
        }),
    );

    // A failed tool result that still carries content: a note and an image.
    server.registerTool(
        'snapshot',
        { description: 'Takes a camera snapshot; the camera is offline, so it reports an error and a placeholder' },
        async () => ({
            content: [
                { type: 'text', text: 'camera offline' },
                { type: 'image', data: PIXEL_PNG, mimeType: 'image/png' },
            ],
            isError: true,
        }),
    );

    if (opts.variant === 'added-tool') {
        server.registerTool(
            'reverse',
            { description: 'Reverses the given text', inputSchema: { text: z.string() } },
            async ({ text }) => ({ content: [{ type: 'text', text: [...text].reverse().join('') }] }),
        );
    }
    return server;
}

const opts = parseArgs(process.argv.slice(2));
const transports = new Map();

async function handle(req, res) {
    if (!req.url.startsWith('/mcp')) {
        res.writeHead(404).end();
        return;
    }
    if (req.method === 'POST' && opts.delayMs > 0) await new Promise((r) => setTimeout(r, opts.delayMs));

    const sessionId = req.headers['mcp-session-id'];
    if (sessionId !== undefined) {
        const transport = transports.get(sessionId);
        if (!transport) {
            res.writeHead(404, { 'Content-Type': 'application/json' });
            res.end(JSON.stringify({ jsonrpc: '2.0', error: { code: -32001, message: 'Session not found' }, id: null }));
            return;
        }
        await transport.handleRequest(req, res);
        return;
    }
    // A new session; the transport itself refuses anything but an initialize request.
    const transport = new StreamableHTTPServerTransport({
        sessionIdGenerator: () => randomUUID(),
        enableJsonResponse: opts.mode === 'json',
        onsessioninitialized: (id) => transports.set(id, transport),
    });
    transport.onclose = () => {
        if (transport.sessionId) transports.delete(transport.sessionId);
    };
    await buildServer(opts).connect(transport);
    await transport.handleRequest(req, res);
}

const httpServer = http.createServer((req, res) => {
    handle(req, res).catch((err) => {
        console.error(err);
        if (!res.headersSent) res.writeHead(500).end();
    });
});
httpServer.listen(opts.port, '127.0.0.1', () => {
    console.log(`listening on port ${httpServer.address().port}`);
});
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => process.exit(0));
