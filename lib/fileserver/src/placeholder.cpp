// Static asset route and file server.
