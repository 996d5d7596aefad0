// The statements the driver sends, as its data-access trace records them:
// for one run the command directs the driver's trace into a file of its own
// and reads the statement texts back from it.
#pragma once

#include <string>
#include <vector>

class StatementTrace {
  public:
    // Creates the trace file and points the driver's trace setting
    // (SQLGATE_TRACE_ACCESS) at it; made before the driver starts, which is
    // when the driver reads the setting. ready() is false when no file could
    // be made.
    StatementTrace();
    ~StatementTrace();
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    bool ready() const { return !path_.empty(); }

    // The statement texts the driver handed the data-access library (the
    // texts of QuerySetText and StatementExecute), in order. Read once the
    // driver has shut down and closed its trace.
    std::vector<std::string> Statements() const;

  private:
    std::string path_;
};

// The statement a trace line records, or "" when the line records none.
std::string TracedStatement(const std::string& line);
