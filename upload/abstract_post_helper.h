// What one upload or validate run does over the worker thread's store:
// Execute runs it, GetCounts fills the report with what it would do.
//
// Called on the worker thread (Execute) or the thread that owns the
// Statements given (GetCounts); the header and report are not owned.
#ifndef UPLOAD_ABSTRACT_POST_HELPER_H_
#define UPLOAD_ABSTRACT_POST_HELPER_H_

#include <cstdint>

class RyxSoapHeader;
class Statements;
class UploadReport;

class AbstractPostHelper {
 public:
  AbstractPostHelper(RyxSoapHeader* header, UploadReport* report, int64_t customer_id)
      : header_(header), report_(report), customer_id_(customer_id) {}
  virtual ~AbstractPostHelper() = default;

  // Runs the passes; outcomes go to the report and the rows.
  virtual void Execute(Statements* statements) = 0;
  // Counts what the passes would send into the report. SQLite's result: a
  // store failure leaves the counts short.
  virtual int GetCounts(Statements* statements) = 0;

  // A resumed run first looks for what the cut-off run already added.
  void set_resume(bool resume) { resume_ = resume; }
  bool resume() const { return resume_; }

  RyxSoapHeader* header() const { return header_; }
  UploadReport* report() const { return report_; }
  int64_t customer_id() const { return customer_id_; }

 private:
  RyxSoapHeader* header_;
  UploadReport* report_;
  int64_t customer_id_;
  bool resume_ = false;
};

#endif  // UPLOAD_ABSTRACT_POST_HELPER_H_
