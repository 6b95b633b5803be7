#pragma once

#include <thread>

namespace checklists {

// Fills Qt's font database on a thread of its own while the start goes on with work that
// shows no text (binding the synchronisation library). The first text the program shows
// needs the filled database: reading the system's font configuration and listing its fonts
// take several milliseconds that would otherwise come before the splash window.
// Wait() (or the destructor) returns once the database is filled; call it before anything
// measures, lays out or draws text. Needs a QGuiApplication for its whole life.
class FontDatabaseFill
{
public:
    FontDatabaseFill();
    ~FontDatabaseFill();
    FontDatabaseFill(const FontDatabaseFill &) = delete;
    FontDatabaseFill &operator=(const FontDatabaseFill &) = delete;

    void Wait();

private:
    std::thread FThread;
};

} // namespace checklists
