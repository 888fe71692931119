/*
 * Measures the time from reading the song position to the end of the present call, and adds the
 * median to the current time as a forecast. A measured present uses up its read, so another one
 * without a new read adds nothing.
 */
#include "platform/present_lead.h"

#include <algorithm>
#include <vector>

namespace ket {

namespace {

constexpr size_t kFrames = 15;

}  // namespace

void PresentLead::PositionRead(Clock::time_point at) {
  read_ = at;
}

void PresentLead::Presented(Clock::time_point at) {
  if (read_ == Clock::time_point{} || at < read_) return;
  leads_.push_back(std::min<Clock::duration>(at - read_, kMaxLead));
  if (leads_.size() > kFrames) leads_.pop_front();
  read_ = {};
}

PresentLead::Clock::duration PresentLead::Lead() const {
  if (leads_.empty()) return Clock::duration::zero();
  std::vector<Clock::duration> leads(leads_.begin(), leads_.end());
  // Of 15 leads this is the eighth smallest.
  const auto middle = leads.begin() + static_cast<std::ptrdiff_t>(leads.size() / 2);
  std::nth_element(leads.begin(), middle, leads.end());
  return *middle;
}

PresentLead::Clock::time_point PresentLead::Expected(Clock::time_point now) const {
  return now + Lead();
}

}  // namespace ket
