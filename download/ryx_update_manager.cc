#include "download/ryx_update_manager.h"

#include "platform/nscore.h"
#include "store/database.h"

namespace {

RyxUpdateManager* MakeBuiltIn(Database* db, const AccountItem& account, UpdateProgress* progress) {
  return new RyxUpdateManager(db, account, progress);
}

RyxUpdateManager::Factory g_factory = &MakeBuiltIn;

}  // namespace

void RyxUpdateManager::SetFactory(Factory factory) { g_factory = factory ? factory : &MakeBuiltIn; }

RyxUpdateManager* RyxUpdateManager::Create(Database* db, const AccountItem& account,
                                           UpdateProgress* progress) {
  RyxUpdateManager* manager = g_factory(db, account, progress);
  return manager ? manager : MakeBuiltIn(db, account, progress);
}

RyxUpdateManager::RyxUpdateManager(Database* db, const AccountItem& account,
                                   UpdateProgress* progress)
    : db_(db), account_(account), progress_(progress) {
  if (db) db->SetupHeader(account_, &header_);
}

RyxUpdateManager::~RyxUpdateManager() { threads_.Wait(); }

bool RyxUpdateManager::Execute() {
  if (threads_.Start([this] { UpdateMain(); })) return true;
  Finish(static_cast<int32_t>(NS_ERROR_OUT_OF_MEMORY));
  return false;
}

void RyxUpdateManager::UpdateMain() { Finish(static_cast<int32_t>(NS_ERROR_NOT_IMPLEMENTED)); }

void RyxUpdateManager::Finish(int32_t result) {
  if (!progress_) return;
  std::lock_guard<std::mutex> hold(lock_);
  progress_->result.store(result, std::memory_order_relaxed);
  progress_->set_status(UPDATE_CHECK_DONE);
}
