/*
 * Pairs BeginCacheBound with EndCacheBound by scope; with null statements both are skipped.
 */
#include "store/page_cache_bound.h"

#include "store/items/statements.h"

PageCacheBound::PageCacheBound(Statements* statements) : statements_(statements) {
  if (statements_) statements_->BeginCacheBound();
}

PageCacheBound::~PageCacheBound() {
  if (statements_) statements_->EndCacheBound();
}
