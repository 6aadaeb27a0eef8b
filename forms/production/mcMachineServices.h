#pragma once
// How the running program reaches the tool databases: start-up step 14 sets up the
// machine registry (the default database, machine mode 0) and installs the tool
// database and machine services of the commands (33031, the Machines pop-up from
// 32100); step 24 makes the default machine "Router 4x8", freed at exit.
//
// The services wrap the ones installed before step 14 and pass every other call
// on to them, so the application's own services (gadgets, clipboard scripts) stay.
//
// Called once from uiRegisterProductionForms. User-interface thread only.
void McRegisterToolDatabaseServices();

// Shows the tool database dialog in its manage way of use on the database in use.
void McShowToolDatabaseDialog();
