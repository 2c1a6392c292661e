// A scope over which the account connection's page cache is bounded
// (Statements::BeginCacheBound): for a read of many rows once, such as a
// grid's fill, whose memory then does not grow with the account file.
//
// Failures: none of its own; a cache that cannot be set stays as it is.
// Threads: the thread of the Statements.
#ifndef STORE_PAGE_CACHE_BOUND_H_
#define STORE_PAGE_CACHE_BOUND_H_

class Statements;

class PageCacheBound {
 public:
  // Begins a level on |statements| (not owned, outlives the scope; null for
  // none).
  explicit PageCacheBound(Statements* statements);
  // Ends it; the last level gives the cache back its size.
  ~PageCacheBound();

  PageCacheBound(const PageCacheBound&) = delete;
  PageCacheBound& operator=(const PageCacheBound&) = delete;

 private:
  Statements* statements_;
};

#endif  // STORE_PAGE_CACHE_BOUND_H_
