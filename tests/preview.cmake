# The preview test drives the player program itself.
add_dependencies(test_preview marrowick-preview)
