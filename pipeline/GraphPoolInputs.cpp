#include "pipeline/GraphPoolInputs.h"

#include "pipeline/PelzoraGraphMgr.h"

bool GraphPoolInputs::SetInputState(const std::string& key, int state) { return pool_.SetInputState(key, state); }
int GraphPoolInputs::SetInputVolume(const std::string& key, int level) { return pool_.SetInputVolume(key, level); }
bool GraphPoolInputs::IsInputEnded(const std::string& key) { return pool_.IsInputEnded(key); }
int GraphPoolInputs::ResetInputEnded(const std::string& key) { return pool_.ResetInputEnded(key); }
bool GraphPoolInputs::IsInputFailed(const std::string& key) { return pool_.IsInputFailed(key); }
int64_t GraphPoolInputs::GetInputDuration(const std::string& key) { return pool_.GetInputDuration(key); }
int64_t GraphPoolInputs::GetInputPosition(const std::string& key) { return pool_.GetInputPosition(key); }
int GraphPoolInputs::SetInputPosition(const std::string& key, int64_t milliseconds) {
    return pool_.SetInputPosition(key, milliseconds);
}
