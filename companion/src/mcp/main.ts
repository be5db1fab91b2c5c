// placeholder entry; the MCP server is built out in its own module
