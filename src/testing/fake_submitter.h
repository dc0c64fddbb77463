// A job submitter for tests: records every job instead of queueing it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "queue/submitter.h"

namespace corvane::testing {

class FakeSubmitter final : public queue::JobSubmitter {
 public:
  struct Job {
    target::PrintTarget target;
    std::string name;
    std::string data;
  };
  // Answers with the job's number as its id, or with refusal when set.
  Result<Json> Submit(const target::PrintTarget& target, const std::string& name, std::string data) override {
    jobs.push_back({target, name, std::move(data)});
    if (refusal) return *refusal;
    return Json{{"id", std::to_string(jobs.size())}, {"state", "printed"}};
  }
  std::vector<Job> jobs;
  std::optional<Error> refusal;
};

}  // namespace corvane::testing
