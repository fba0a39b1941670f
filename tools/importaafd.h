#pragma once

namespace topdata {

class LinhaDeComando;

// relogio-topdata importa-afd --rep IDREP [--simula] [--espera SEGUNDOS] ARQUIVO
//   Takes a clock's AFD file, copied from its fiscal USB port, into the clock's store: every valid record whose NSR
//   no table holds is stored and handed to the import procedure once, as a collection would, under the clock's
//   hold (so it may run while the service collects the clock). An NSR already stored with the same line is already
//   there; one stored with another line is a conflict, listed with both lines and left as it is; a record that
//   fails the layout's checks is set aside with its reason (listed, never stored). Ends with a summary by NSR range
//   and one history line that names the file and the counts. --simula reads and reports, and writes nothing.
//
// Exit status: 0 every record of the file is in the store; 1 a conflict, a record set aside or not stored, a file
// whose trailer disagrees or is missing, or a clock whose hold did not come free in time; 2 a wrong command line, a
// file that cannot be read as an AFD or whose header names another clock, or a database that cannot be reached.
// Nothing is stored when it exits 2.
int executaImportaAfd(const LinhaDeComando& linha);

} // namespace topdata
