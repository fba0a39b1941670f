#pragma once

// Root and the service's folders. The state and log folders of an installation belong to the service's
// user; a file root leaves there (a SQLite journal, a store created, the day's log) is one the service
// cannot write, and every later cycle fails until someone runs chown. So the utility, run by root where
// those folders are another user's (or installed), refuses with how to run it, and the companion tool's
// writing commands take on the folder's owner before they open anything.

#include "app/pastas.h"

#include <QString>

#include <optional>

namespace topdata {

// The user a folder belongs to.
struct DonoDaPasta {
    uint uid = 0;
    uint gid = 0;   // that user's own group (the folder's group when the user has no account entry)
    QString nome;   // the account's name; the number when it has none
};

// The owner of `pasta` when the process runs as root (effective id `euid`, by default the process's) and
// that folder exists and belongs to another user; nothing otherwise, and always nothing but on Unix.
std::optional<DonoDaPasta> donoAlheio(const QString& pasta, std::optional<uint> euid = std::nullopt);

// Why root may not run the utility here, as the one line it prints: it was installed (its executable in
// /usr/bin), or the state or log folder belongs to another user. Nothing when the process is not root.
std::optional<QString> recusaDoUtilitarioComoRoot(const Pastas& pastas, const QString& pastaExecutavel,
                                                  std::optional<uint> euid = std::nullopt);

// Takes on `dono` for the rest of the process: its groups, its group and its user (root cannot come
// back), with the service's umask (0027: the monitoring group reads, others nothing). Empty on success,
// else what failed; on a failure the process may have taken on part of it and must stop.
QString assumeDono(const DonoDaPasta& dono);

} // namespace topdata
