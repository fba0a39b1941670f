#pragma once

// What of the SQL Server dialect is seen outside its file: the ODBC connection string it opens.

#include <QString>

namespace topdata {

struct ConnectionSettings;

// The ODBC connection string for these settings (it holds the password). `database` may be a plain
// database name (server from hostName, "host,port" allowed), an OLE DB connection string (Provider,
// Data Source, Initial Catalog, User ID, Password: read, the rest left out) or an ODBC one (a DRIVER
// key: used as it is). Throws DbError when an OLE DB string cannot be read (a quote without its end).
QString odbcConnectionString(const ConnectionSettings& settings);

} // namespace topdata
