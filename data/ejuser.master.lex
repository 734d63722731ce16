# The empty user dictionary that starts a user's own data folder: ejmt
# copies the compiled ejuser.master to ejuser.eud there on the first add,
# del or learn.  No entries; the layout, the definition table and the
# lexical-rule version are those of the sample user dictionary.
