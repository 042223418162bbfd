/*
 * Suspends or restores the network through NetworkSwitch and logs the outcome from its
 * asynchronous answer. Through persist it keeps a disk record of a suspension, so a start after a
 * crash can restore the network.
 */
#include "proj/core/hardening/NetworkSuspension.h"

namespace brivak::core {

NetworkSuspension::NetworkSuspension(platform::NetworkSwitch& network, LogSink& log,
                                     std::function<void(bool)> persist)
    : network_(network), log_(log), persist_(std::move(persist)) {}

void NetworkSuspension::ToggleNetwork(bool restore) {
  // The callbacks capture the log by pointer and a copy of persist, not this, so they depend only
  // on the log outliving the request.
  LogSink* log = &log_;
  if (restore) {
    log_.Mem("Restoring Network Access...");
    // The flag changes at once, before the switch answers, and stays changed even if the request
    // is refused.
    turnedOff_ = false;
    network_.Enable(true, [log, persist = persist_](bool accepted, const std::string& error) {
      if (accepted) {
        log->WriteLog("Network access resumed");
        if (persist) persist(false);
        return;
      }
      log->Mem("Network access could not be resumed: " + error);
      log->WriteLog("Network access could not be resumed: " + error);
    });
    return;
  }
  log_.Mem("Disabling Network Access...");
  turnedOff_ = true;
  if (persist_) persist_(true);  // before the request: a crash after it still finds the record
  network_.Enable(false, [log](bool accepted, const std::string& error) {
    if (accepted) {
      log->WriteLog("Network access suspended");
      return;
    }
    log->Mem("Network access could not be suspended: " + error);
    log->WriteLog("Network access could not be suspended: " + error);
  });
}

}  // namespace brivak::core
