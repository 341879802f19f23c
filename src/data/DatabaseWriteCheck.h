#pragma once

#include <QString>

class DbConnection;

// Whether the connection can record changes now: payslip.mdb and its -wal and -shm files can be
// written (the folder, for a side file not there yet), and a write transaction can begin, after
// the usual wait while another program holds a short lock. False with a message that names the
// file that cannot be written, or the database's reason. Nothing is changed.
bool CheckDatabaseWritable(DbConnection &connection, QString &errorText);
