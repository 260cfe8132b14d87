# Assembles the certificate bundle from those of its three authorities that the system
# still ships. Other authorities are never added: the bundle is what the service client trusts.
set(store /usr/share/ca-certificates/mozilla)
set(authorities
  "Go_Daddy_Class_2_CA.crt"
  "Go_Daddy_Secure_Certification_Authority.crt"
  "ValiCert_Class_2_Policy_Validation_Authority.crt")
set(content "")
foreach(name ${authorities})
  if(EXISTS ${store}/${name})
    file(READ ${store}/${name} pem)
    string(APPEND content "${pem}")
  endif()
endforeach()
if(content STREQUAL "")
  message(FATAL_ERROR "None of the bundle's certificate authorities is in ${store}; install ca-certificates")
endif()
file(WRITE ${OUT}.tmp "${content}")
file(RENAME ${OUT}.tmp ${OUT})
