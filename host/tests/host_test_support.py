"""What the host's command tests share: an account stored in a profile's
main store as a download stores it, so that commands which need a stored
account run without one.
"""

import sqlite3


def store_account(store, customer_id, login, lun="", description="", last_download=0):
    """Adds the account row and its login to main store file |store| (which
    must exist); returns (login id, account id)."""
    db = sqlite3.connect(store)
    try:
        with db:
            cur = db.execute("insert into Accounts (customerId, description, companyName, "
                             "hasUpdates, lastDownload, currentStatsInterval) "
                             "values (?, ?, '', 0, ?, -1)",
                             (customer_id, description, last_download))
            account_id = cur.lastrowid
            cur = db.execute("insert into AccountLogins (localAccountId, accountEmail, lunEmail) "
                             "values (?, ?, ?)", (account_id, login, lun))
            return cur.lastrowid, account_id
    finally:
        db.close()

