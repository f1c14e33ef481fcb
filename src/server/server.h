#pragma once
// The server side of an account set: the stored procedures the client calls by name.
// The client reaches them only through Connection::call().

namespace kx::server {

// Registers every stored procedure in the ProcRegistry. Safe to call more than once.
void registerServerProcedures();

} // namespace kx::server
