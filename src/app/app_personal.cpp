// Notes, snippets, timers, reminders and the password vault.
#include "app/app.hpp"

namespace tulvo {

void App::stopTimers() {}
void App::stopReminders() {}
void App::startTimers() {}
void App::openVault() {}
void App::startNotes() {}
void App::startReminders() {}

json App::GetNotes() { return json::array(); }
json App::CreateNote(std::string) { return nullptr; }
bool App::UpdateNote(std::string, std::string) { return false; }
bool App::DeleteNote(std::string) { return false; }
bool App::TogglePinNote(std::string) { return false; }
json App::StartTimer(int, std::string) { return nullptr; }
json App::GetTimers() { return json::array(); }
bool App::CancelTimer(std::string) { return false; }
void App::ClearDoneTimers() {}
json App::AddReminder(int, std::string) { return nullptr; }
json App::GetReminders() { return json::array(); }
bool App::CancelReminder(std::string) { return false; }
std::string App::GeneratePass(int, bool) { return ""; }
int App::PasswordStrength(std::string) { return 0; }
bool App::VaultExists() { return false; }
Status App::CreateVault(std::string) { return fail("vault not initialized"); }
Status App::UnlockVault(std::string) { return fail("vault not initialized"); }
void App::LockVault() {}
bool App::IsVaultUnlocked() { return false; }
json App::GetVaultEntries() { return json::array(); }
std::string App::GetVaultPassword(std::string) { return ""; }
Status App::AddVaultEntry(std::string, std::string, std::string, std::string, std::string) {
  return fail("vault not initialized");
}
Status App::UpdateVaultEntry(std::string, std::string, std::string, std::string, std::string,
                             std::string) {
  return fail("vault not initialized");
}
Status App::DeleteVaultEntry(std::string) { return fail("vault not initialized"); }
json App::SearchVault(std::string) { return json::array(); }

}  // namespace tulvo
